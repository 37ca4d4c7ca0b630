// The program's profile (what a Windows program keeps in the registry): an INI file
// under the user's configuration folder, organisation "KW Applications".
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QSettings;
class QString;

namespace kw {

class Profile {
public:
    // The INI file to use: `file` when given, else the file named by the environment
    // variable KW_PROFILE, else "KW Applications/KWKestrel.ini" in the user's
    // configuration folder.
    explicit Profile(const std::filesystem::path& file = {});
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // The stored value, or `defaultValue` when the section or key is absent.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue = {}) const;

    // Written through to the file; false when it could not be written.
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

    const std::filesystem::path& Path() const { return path_; }

    static std::filesystem::path DefaultPath();

private:
    bool Write(const std::string& section, const std::string& key, const QString& value);

    std::filesystem::path path_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace kw
