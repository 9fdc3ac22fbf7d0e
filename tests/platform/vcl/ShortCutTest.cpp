#include "platform/vcl/HotKey.h"
#include "platform/vcl/ShortCut.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ShortCut, KnownValuesBothWays)
{
    const struct {
        TShortCut shortCut;
        QKeySequence sequence;
    } cases[] = {
        {scCtrl | 0x4B, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {scShift | 0x74, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {scCtrl | scAlt | 0x31, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)},
        {scAlt | 0x60, QKeySequence(QKeyCombination(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_0))},
        {0x6B, QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus))},
        {scCtrl | 0xBB, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {0x2E, QKeySequence(Qt::Key_Delete)},
        {scCtrl | 0x0D, QKeySequence(Qt::CTRL | Qt::Key_Return)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShortCutToKeySequence(c.shortCut), c.sequence) << c.shortCut;
        EXPECT_EQ(KeySequenceToShortCut(c.sequence), c.shortCut) << c.sequence.toString().toStdString();
    }
}

TEST(ShortCut, EveryMappedValueSurvivesTheRoundTrip)
{
    int mapped = 0;
    for (int mods : {0, int(scShift), int(scCtrl), int(scAlt), int(scShift | scCtrl | scAlt)})
        for (int vk = 0; vk < 256; ++vk) {
            const TShortCut sc = TShortCut(mods | vk);
            const QKeySequence seq = ShortCutToKeySequence(sc);
            if (seq.isEmpty())
                continue;
            ++mapped;
            EXPECT_EQ(KeySequenceToShortCut(seq), sc) << sc;
            // and through the portable text the key sequence edit shows
            EXPECT_EQ(KeySequenceToShortCut(QKeySequence::fromString(seq.toString())), sc) << sc;
        }
    EXPECT_EQ(mapped, 5 * 103);
}

TEST(ShortCut, WhatHasNoShortcut)
{
    EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
    EXPECT_TRUE(ShortCutToKeySequence(scCtrl).isEmpty()) << "modifiers without a key";
    EXPECT_TRUE(ShortCutToKeySequence(0xFF).isEmpty()) << "a key code outside the table";
    EXPECT_TRUE(ShortCutToKeySequence(0x1041).isEmpty()) << "an unknown modifier bit";
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence()), 0);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::META | Qt::Key_A)), 0);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_VolumeUp)), 0);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_C)), 0);
    // the keypad's Enter is the Return key's code
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))), 0x0D);
}

TEST(HotKey, TakesTheNextKeyAndLeavesDialogKeys)
{
    QDialog dialog;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *hotKey = new THotKey(&dialog);
    dialog.show();
    hotKey->setFocus();
    EXPECT_EQ(hotKey->text(), QStringLiteral("None"));

    QTest::keyClick(hotKey, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(hotKey->HotKey(), scCtrl | 0x4B);
    EXPECT_EQ(hotKey->text(), QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText));
    QTest::keyClick(hotKey, Qt::Key_VolumeUp);
    EXPECT_EQ(hotKey->HotKey(), scCtrl | 0x4B) << "a key outside the table changes nothing";
    QTest::keyClick(hotKey, Qt::Key_Backspace);
    EXPECT_EQ(hotKey->HotKey(), 0);
    EXPECT_EQ(hotKey->text(), QStringLiteral("None"));

    hotKey->SetHotKey(scShift | 0x70);
    EXPECT_EQ(hotKey->HotKey(), scShift | 0x70);
    hotKey->SetHotKey(0x00FF);
    EXPECT_EQ(hotKey->HotKey(), 0) << "a value without a key is none";

    QTest::keyClick(hotKey, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "Enter reaches the default button";
}

} // namespace
