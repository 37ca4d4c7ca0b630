// kwencipher: prints the [PASSWORD] line for a password under a key file, for test
// fixtures and the sample contract. Usage: kwencipher <key file> [password]
// Without the password argument the first line of standard input is used, which
// keeps a real password out of the process list and the shell history.
#include <iostream>
#include <string>

#include "app/model/cipher.h"
#include "app/model/install_key.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: kwencipher <key file> [password]\n";
        return 2;
    }
    std::string error;
    std::optional<CipherKey> key = LoadInstallationKey(argv[1], &error);
    if (!key) {
        std::cerr << "kwencipher: " << error << "\n";
        return 1;
    }
    std::string password;
    if (argc == 3) {
        password = argv[2];
    } else {
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    std::optional<std::string> line = EncipherPassword(password, *key);
    if (!line) {
        std::cerr << "kwencipher: the password must be at most 32 bytes\n";
        return 1;
    }
    std::cout << *line << "\n";
    return 0;
}
