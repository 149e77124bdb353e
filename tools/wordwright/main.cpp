// wordwright: writes the recognised text into Word documents (.doc and .docx) for NimbusOCR.
// The command forms are described in WordwrightProtocol.h and by "wordwright --help".

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/wordwright/Wordwright.h"
#include "tools/wordwright/WordwrightProtocol.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return nimbus::wordwright::Run(args, std::cin, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << nimbus::wordwright::kProgramName << ": " << e.what() << "\n";
    } catch (...) {
        std::cerr << nimbus::wordwright::kProgramName << ": unexpected failure\n";
    }
    return nimbus::wordwright::kExitFailed;
}
