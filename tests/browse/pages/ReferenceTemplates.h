// A test suite over one reference database (the reference product with its
// sample collection) whose templates folder is testdata/browse/templates;
// every test gets a fresh program-wide XSL header parser.
#pragma once

#include "browse/pages/VekXSLParser.h"
#include "support/reference/ReferenceProduct.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class ReferenceTemplates : public ::testing::Test
{
public:
    static QString TemplatesFolder() { return QStringLiteral(VEK_TESTDATA_DIR "/browse/templates"); }

protected:
    static void SetUpTestSuite()
    {
        DbFolder = new QTemporaryDir();
        Db = new reference::TRefDatabase(DbFolder->path());
        Db->LoadSampleCollection();
        Db->Templates.TemplateList.Folder = TemplatesFolder();
    }
    static void TearDownTestSuite()
    {
        delete Db;
        delete DbFolder;
        Db = nullptr;
        DbFolder = nullptr;
    }
    void SetUp() override
    {
        SetOrbDatabase(Db);
        CreateXSLParser();
    }
    void TearDown() override { FreeXSLParser(); }

    static inline QTemporaryDir *DbFolder = nullptr;
    static inline reference::TRefDatabase *Db = nullptr;
};
