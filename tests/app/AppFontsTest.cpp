// The private fonts: a face the user put into the Font folder is registered for the run and stays on disk;
// without one nothing is registered and the default application font stands in.
#include "AppTestSupport.h"

#include "app/AppFonts.h"

#include <QApplication>
#include <QFontDatabase>

#include <filesystem>
#include <fstream>

namespace zorvat::test {
namespace {

class AppFontsTest : public ProgramFixture {};

TEST_F(AppFontsTest, UsersFontFileIsRegisteredForTheRunAndKeptAtExit) {
    const std::string folder = data / "Font";
    std::filesystem::create_directories(folder);
    const std::string font = folder + "/TavroLucida.ttf";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", font);

    Start();
    const auto& registered = program->Fonts().Registered();
    ASSERT_EQ(registered.size(), 1u);
    ASSERT_EQ(registered.begin()->first, font);
    const int id = registered.begin()->second;
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"DejaVu Sans Mono"});

    program.reset();
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).isEmpty()) << "removed at exit";
    EXPECT_TRUE(std::filesystem::exists(font)) << "not ours to delete";
}

TEST_F(AppFontsTest, WithoutFontFilesNothingIsRegisteredAndNothingIsLeftBehind) {
    const QFont before = QApplication::font();
    Start();
    EXPECT_TRUE(program->Fonts().Registered().empty());
    EXPECT_EQ(QApplication::font(), before);
    program.reset();
    const std::string folder = data / "Font";
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

TEST_F(AppFontsTest, AFileQtCannotReadIsNotRegistered) {
    const std::string folder = data / "Font";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/TavroTahoma.ttf") << "not a font";
    Start();
    EXPECT_TRUE(program->Fonts().Registered().empty());
}

} // namespace
} // namespace zorvat::test
