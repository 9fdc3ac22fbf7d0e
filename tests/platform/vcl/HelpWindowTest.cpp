// The help window and the help pop-up: titled with the topic, non-modal and
// owned by the modal window of the moment, kept on the screen, closed by
// Escape; pop-up texts read from a text pop-up file.
#include "platform/vcl/HelpWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString WriteText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(HelpWindow, TitledWithTheTopicOnScreenNonModalAndEscapeCloses)
{
    QTemporaryDir dir;
    const QString topic = WriteText(dir, QStringLiteral("2200.html"),
                                    "<html><head><title>Importing from Ant Movie Catalog</title></head>"
                                    "<body><p>Export first.</p></body></html>");
    const QString untitled = WriteText(dir, QStringLiteral("1.html"), "<html><body>No title</body></html>");

    // Its owner lies mostly off the screen: the help does not.
    QWidget owner;
    owner.setGeometry(Available().right() - 50, Available().bottom() - 50, 400, 300);
    owner.show();
    THelpWindow help;
    help.ShowTopic(topic, &owner);
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Importing from Ant Movie Catalog"));
    EXPECT_TRUE(help.isWindow());
    EXPECT_FALSE(help.isModal());
    EXPECT_EQ(help.parentWidget(), &owner);
    EXPECT_TRUE(Available().contains(help.frameGeometry()))
        << help.frameGeometry().x() << "," << help.frameGeometry().y() << " " << help.frameGeometry().width() << "x"
        << help.frameGeometry().height() << " in " << Available().width() << "x" << Available().height();
    EXPECT_TRUE(help.toPlainText().contains(QStringLiteral("Export first.")));

    help.ShowTopic(untitled, &owner);
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Help"));

    help.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(help.isVisible());
    QTest::keyClick(&help, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

TEST(HelpWindow, BelongsToTheModalDialogSoItStaysUsable)
{
    QTemporaryDir dir;
    const QString topic = WriteText(dir, QStringLiteral("1300.html"), "<html><head><title>DVD</title></head></html>");
    QWidget main;
    main.show();
    QDialog dialog(&main);
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(HelpOwnerWindow(), &dialog);
    THelpWindow *help = ShowHelpWindow(topic);
    ASSERT_NE(help, nullptr);
    // A window of the modal dialog's own is never blocked by it.
    EXPECT_EQ(help->parentWidget(), &dialog);
    EXPECT_TRUE(help->isWindow());
    EXPECT_EQ(help->windowModality(), Qt::NonModal);
    // The next topic reuses the one window.
    EXPECT_EQ(ShowHelpWindow(topic), help);
    help->close();
}

TEST(HelpPopup, TextsOfTheTopicsOfAPopupFile)
{
    QTemporaryDir dir;
    const QString file = WriteText(dir, QStringLiteral("CSHelp.txt"),
                                   "before any topic\r\n.topic 100\r\n\r\n  Names the database.  \r\nSecond line.\r\n\r\n"
                                   ".topic IDH_OTHER\r\nnamed\r\n.topic 2200\r\nLast one.");
    const struct {
        int id;
        QString text;
    } cases[] = {{100, QStringLiteral("Names the database.\nSecond line.")}, {2200, QStringLiteral("Last one.")},
                 {7, QString()}};
    for (const auto &c : cases)
        EXPECT_EQ(HelpPopupText(file, c.id), c.text) << c.id;
    EXPECT_EQ(HelpPopupText(dir.filePath(QStringLiteral("missing.txt")), 100), QString());
    EXPECT_EQ(HelpPopupText(dir.path(), 100), QString());
}

TEST(HelpPopup, BlackOnWhiteWithMarginsAtThePointOnTheScreen)
{
    const QPoint at(Available().left() + 10, Available().top() + 20);
    QLabel *popup = ShowHelpPopupWindow(QStringLiteral("Names the database."), at);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text(), QStringLiteral("Names the database."));
    EXPECT_EQ(popup->pos(), at);
    EXPECT_EQ(popup->contentsMargins(), QMargins(5, 5, 5, 5));
    EXPECT_EQ(popup->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(popup->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(popup->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(popup->font().pointSize(), 10);
    popup->close();

    // At the bottom right corner it moves back onto the screen.
    popup = ShowHelpPopupWindow(QStringLiteral("A longer text that needs some room."), Available().bottomRight());
    EXPECT_TRUE(Available().contains(popup->geometry()));
    popup->close();
}
