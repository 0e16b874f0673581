// The fixture of the velmora-convert tests: a work folder to run the tool
// in, pictures written into it, and a look at every file it holds.
#pragma once

#include "image_fixtures.h"
#include "run_program.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using Names = std::set<std::string>;

class ConvertToolTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        work_ = temp_.file("work");
        capture_ = temp_.file("capture");
        std::filesystem::create_directory(work_);
        std::filesystem::create_directory(capture_);
    }

    ProgramRun run(const std::vector<std::string>& arguments, const ProgramSetup& setup = {}) const
    {
        return runProgram(VELMORA_CONVERT_PATH, arguments, work_, capture_, setup);
    }

    std::string at(const std::string& name) const { return work_ + "/" + name; }

    void makePicture(const std::string& name, int width = 64, int height = 48) const
    {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        writeJpegFixture(at(name), makeGradientPicture(width, height));
    }

    // Every file under the work folder, hidden ones included, by relative path.
    Names files() const
    {
        Names names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work_))
            if (!entry.is_directory())
                names.insert(entry.path().lexically_relative(work_).string());
        return names;
    }

    // A readable JPEG of the given size.
    void expectPicture(const std::string& name, int width, int height) const
    {
        const TestPicture picture = decodeJpegFixture(at(name));
        EXPECT_EQ(picture.width, width) << name;
        EXPECT_EQ(picture.height, height) << name;
    }

    std::string work_;
    std::string capture_;
};
