/*
 * Wraps a QSettings object in INI format over one file chosen when the Profile is built. Every
 * value lives under the key "section/key". Reads fall back to the caller's default when the key is
 * absent. Each write is synced to the file at once and reports whether it succeeded.
 */
#include "platform/gui/profile.h"

#include "platform/core/numbers.h"
#include "platform/gui/codec.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace kw {

namespace {

constexpr const char* kOrganisation = "KW Applications";
constexpr const char* kApplication = "KWKestrel";

// For example, section "Engine" and key "Port" give "Engine/Port", which the INI format stores as
// Port= under [Engine].
QString KeyOf(const std::string& section, const std::string& key) {
    return ToQString(section) + QLatin1Char('/') + ToQString(key);
}

} // namespace

std::filesystem::path Profile::DefaultPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString file = folder + QLatin1Char('/') + QLatin1String(kOrganisation) + QLatin1Char('/') +
                         QLatin1String(kApplication) + QLatin1String(".ini");
    // The name is encoded with Qt's local file-name encoding, matching the decodeName used when
    // the file is opened.
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

Profile::Profile(const std::filesystem::path& file) {
    if (!file.empty()) {
        path_ = file;
    } else if (const char* env = std::getenv("KW_PROFILE"); env != nullptr && *env != '\0') {
        path_ = env;
    } else {
        path_ = DefaultPath();
    }
    settings_ = std::make_unique<QSettings>(QFile::decodeName(QByteArray::fromStdString(path_.native())),
                                            QSettings::IniFormat);
}

// Defined here, where QSettings is a complete type, because the header only declares it.
Profile::~Profile() = default;

int Profile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    // INI values come back as text, so the number is parsed from the string form by AtoI.
    return AtoI(value.toString().toStdString());
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited line with unquoted commas reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return FromQString(value.toStringList().join(QLatin1Char(',')));
    return FromQString(value.toString());
}

bool Profile::WriteInt(const std::string& section, const std::string& key, int value) {
    // The value is stored as decimal text, so -5 becomes "-5".
    return Write(section, key, QString::fromStdString(FormatC("%d", value)));
}

bool Profile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    return Write(section, key, ToQString(value));
}

bool Profile::Write(const std::string& section, const std::string& key, const QString& value) {
    settings_->setValue(KeyOf(section, key), value);
    // Syncing on each write keeps the file current; status() then reports whether the write
    // reached it.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

} // namespace kw
