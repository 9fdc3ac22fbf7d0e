// The reference product with its sample collection beside an application
// object with settings and the reference statistics window.
#pragma once

#include "core/OrbApp.h"
#include "support/reference/ReferenceProduct.h"
#include "support/reference/ReferenceStatistics.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class StatisticsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<reference::TRefDatabase>(Dir.path());
        Db->LoadSampleCollection();
        App = std::make_unique<TOrbApp>();
        Config = App->CreateConfigObject(ConfigClass<TOrbConfig>());
        App->StatisticsFormClass = [] { return std::make_unique<reference::TRefStatistics>(); };
    }

    QTemporaryDir Dir;
    std::unique_ptr<reference::TRefDatabase> Db;
    std::unique_ptr<TOrbApp> App;
    TOrbConfig *Config = nullptr;
};
