// The installation key of the bootstrap-password cipher. It is a setting of the
// installation, kept in a file beside the program (bin/KWKestrel.key, installed
// readable by its owner only), never in the source or the contract files.
//
// File format: text; blank lines and lines starting with '#' are ignored; exactly
// one key line of 32 hexadecimal digits, the four key words first word first, each
// most significant digit first. Blanks and tabs inside the key line are allowed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/model/cipher.h"

// The file name of the installation key in the program's bin folder.
inline constexpr const char* kInstallKeyFileName = "KWKestrel.key";

// The key from a key file; nothing (and the reason in `error`, when given) when the
// file is missing, not a regular file, open to its group or others (as ssh refuses
// a private key), larger than 4 KiB or not exactly one well-formed key line.
std::optional<CipherKey> LoadInstallationKey(const std::filesystem::path& path,
                                             std::string* error = nullptr);
