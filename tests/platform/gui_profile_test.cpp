/*
 * Checks Profile, which reads and writes integer and string values by section and key in an
 * INI-style file. Tests write through one Profile, let it go out of scope, and read back through a
 * new one on the same path, so the values must reach the file. They also cover defaults for absent
 * keys, byte-exact strings, and the C-style parsing of hand-edited numbers. The remaining tests
 * cover how the file path is chosen and failure when the file cannot be written.
 */
#include "platform/gui/profile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Reads the whole file as text so a test can search it for the section header.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is saved before overwriting, so the destructor can restore it or unset the
    // variable when there was none.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is stored, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class ProfileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Builds paths inside the per-test temporary folder, which is removed when the fixture is
    // destroyed.
    std::filesystem::path Path(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
};

TEST_F(ProfileTest, WrittenValuesPersistInAnIniFile) {
    // The sub folder does not exist yet, so the write must create it.
    const auto file = Path("sub/KWKestrel.ini");
    {
        kw::Profile profile(file);
        EXPECT_EQ(profile.Path(), file);
        EXPECT_TRUE(profile.WriteInt("Settings", "Debug level", 257));
        EXPECT_TRUE(profile.WriteInt("Settings", "Negative", -42));
        EXPECT_TRUE(profile.WriteString("Settings", "Viewer", "/usr/bin/evince"));
        // A written value is readable at once from the same object.
        EXPECT_EQ(profile.GetInt("Settings", "Debug level", 0xFFFF), 257);
    }
    kw::Profile reread(file);
    EXPECT_EQ(reread.GetInt("Settings", "Debug level", 0xFFFF), 257);
    EXPECT_EQ(reread.GetInt("Settings", "Negative", 0), -42);
    EXPECT_EQ(reread.GetString("Settings", "Viewer", "none"), "/usr/bin/evince");
    EXPECT_NE(ReadAll(file).find("[Settings]"), std::string::npos);
}

TEST_F(ProfileTest, AbsentValuesGiveTheDefault) {
    kw::Profile profile(Path("missing.ini"));
    // With no file, reads return the given default. After a write, the same key in another section
    // still gives its default.
    EXPECT_EQ(profile.GetInt("Settings", "Debug level", 0xFFFF), 0xFFFF);
    EXPECT_EQ(profile.GetString("Settings", "Viewer", "dflt"), "dflt");
    ASSERT_TRUE(profile.WriteInt("Settings", "Debug level", 1));
    EXPECT_EQ(profile.GetInt("Other", "Debug level", 5), 5);
}

TEST_F(ProfileTest, StringBytesRoundTrip) {
    // Backslashes, bytes above 0x7F, separator characters and the empty string must all come back
    // byte for byte. Reading with the default "absent" shows the empty string is stored, not
    // missing.
    const std::string values[] = {"C:\\Program Files\\Reader", "Oil \xB0" "C", "\xFE" "a" "\xFF" "b",
                                  "semi;colon, comma = equals", ""};
    const auto file = Path("p.ini");
    {
        kw::Profile profile(file);
        int i = 0;
        for (const std::string& v : values)
            ASSERT_TRUE(profile.WriteString("Strings", "k" + std::to_string(i++), v));
    }
    kw::Profile profile(file);
    int i = 0;
    for (const std::string& v : values)
        EXPECT_EQ(profile.GetString("Strings", "k" + std::to_string(i++), "absent"), v);
}

TEST_F(ProfileTest, HandEditedNumbersReadTheCWay) {
    const auto file = Path("hand.ini");
    // Leading digits are read (12abc gives 12), no digits give 0, and leading spaces are skipped.
    // A value past the int range gives 2147483647. Key e is expected back as "1,2" with the space
    // gone.
    std::ofstream(file) << "[Settings]\na=12abc\nb=abc\nc= 7\nd=99999999999\ne=1, 2\n";
    kw::Profile profile(file);
    EXPECT_EQ(profile.GetInt("Settings", "a", -1), 12);
    EXPECT_EQ(profile.GetInt("Settings", "b", -1), 0);
    EXPECT_EQ(profile.GetInt("Settings", "c", -1), 7);
    EXPECT_EQ(profile.GetInt("Settings", "d", -1), 2147483647);
    EXPECT_EQ(profile.GetString("Settings", "e", ""), "1,2");
}

TEST_F(ProfileTest, PathComesFromArgumentThenEnvironmentThenConfigFolder) {
    const auto fromEnv = Path("env.ini");
    const auto given = Path("given.ini");
    {
        ScopedEnv env("KW_PROFILE", fromEnv.string());
        // KW_PROFILE supplies the path when no argument is given, and an explicit argument takes
        // precedence over it.
        EXPECT_EQ(kw::Profile().Path(), fromEnv);
        EXPECT_EQ(kw::Profile(given).Path(), given);
    }
    // An empty KW_PROFILE counts as unset, so the path falls back to a folder under
    // XDG_CONFIG_HOME.
    ScopedEnv noProfile("KW_PROFILE", "");
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().toStdString());
    EXPECT_EQ(kw::Profile().Path(), Path("KW Applications/KWKestrel.ini"));
}

TEST_F(ProfileTest, UnwritableFileReportsFailure) {
    // A plain file where the parent folder should be makes that folder impossible to create, so
    // the write must return false.
    std::ofstream(Path("blocker")) << "a file, not a folder";
    kw::Profile profile(Path("blocker/KWKestrel.ini"));
    EXPECT_FALSE(profile.WriteInt("Settings", "Debug level", 3));
}

} // namespace
