/*
 * Converts a save file to JSON on the output stream, or JSON back to a save file. Both directions
 * go through a SaveRecord, so the input is fully parsed before anything is written. Success
 * returns 0; wrong arguments or a caught exception return 2.
 */
#include "tools/SaveTool.h"

#include <iostream>
#include <ostream>

#include "engine/device/FileIO.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

// Upper limit on the JSON text that "write" reads: 16 << 20 is 16777216 bytes.
constexpr size_t MAX_JSON_BYTES = 16u << 20;
constexpr const char* TOOL = "valkyn save";

int Usage(std::ostream& err) {
    err << "usage: valkyn save dump FILE | valkyn save write JSON FILE\n";
    return 2;
}

} // namespace

int RunSaveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return Usage(err);
    const std::string& command = args[0];
    if (command == "dump" && args.size() == 2) {
        const std::string& file = args[1];
        try {
            std::string bytes = ReadInputFile(file, game::SaveFormat::MAX_FILE_BYTES);
            game::SaveRecord record = game::SaveFormat::DecodeAny(bytes);
            out << game::SaveJson::ToJson(record) << '\n';
            out.flush();
            return 0;
        } catch (const std::exception& e) {
            err << ErrorLine(TOOL, file + ": " + e.what());
            return 2;
        }
    }
    if (command == "write" && args.size() == 3) {
        const std::string& json = args[1];
        const std::string& file = args[2];
        game::SaveRecord record;
        // Reading has its own try block so that an error names the JSON file, while the block
        // below names the save file.
        try {
            record = game::SaveJson::FromJson(ReadInputFile(json, MAX_JSON_BYTES));
        } catch (const std::exception& e) {
            err << ErrorLine(TOOL, json + ": " + e.what());
            return 2;
        }
        try {
            CheckOutputFile(file);
            const std::string bytes = game::SaveFormat::Encode(record);
            // The game would refuse to load it.
            if (bytes.size() > game::SaveFormat::MAX_FILE_BYTES)
                throw ToolFileError(
                    "the save would be " + std::to_string(bytes.size()) + " bytes, more than the " +
                    std::to_string(game::SaveFormat::MAX_FILE_BYTES) + " a save file can hold");
            engine::WriteFileAtomic(file, bytes);
            return 0;
        } catch (const std::exception& e) {
            err << ErrorLine(TOOL, file + ": " + e.what());
            return 2;
        }
    }
    return Usage(err);
}

int RunSaveTool(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 2 to skip the program name and "save": "valkyn save dump a" gives the words "dump"
    // and "a".
    for (int i = 2; i < argc; ++i)
        args.emplace_back(argv[i]);
    return RunSaveTool(args, std::cout, std::cerr);
}

} // namespace tools
