#pragma once
// Points the data folder at a fresh temporary folder for one test and puts everything back
// afterwards; the preference store is closed on both sides so it reopens in the right place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/application.h"
#include "engine/io/prefs_store.h"

namespace vorx::testing {

class TempDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = Application::persistentDataPath();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorx-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // A folder that does not exist yet: the store has to create it with its parents.
        m_data = m_root + "/profile/data";
        PrefsStore::Close();
        Application::SetPersistentDataPath(m_data);
    }

    void TearDown() override {
        PrefsStore::Close();
        Application::SetPersistentDataPath(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::string m_root;
    std::string m_data;

private:
    std::string m_previous;
};

}  // namespace vorx::testing
