// Where the help page and the web page are looked for, and that the help
// page the program ships is the one it opens.
#include "windows/PageLinks.h"
#include "platform/Application.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Besides being the application's title, this is the help page's file name without ".html", so the
// shipped page has to be renamed along with it.
const char* const title = "Kelvara Virtual Piano Keyboard";

class PageLinksTest : public ::testing::Test {
  protected:
    // Each test gets a folder of its own, told apart by the random seed and the test's name.
    // Removing it first clears what an interrupted run may have left there.
    void SetUp() override
    {
        headless::reset();
        plat::appSetTitle(title);
        root = fs::temp_directory_path() /
               ("kelvara-pagelinks-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "program");
        fs::create_directories(root / "data");
        headless::setProgramFolder((root / "program").string());
        headless::setInstalledDataFolder((root / "data").string());
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes a minimal page under the name the program looks for and returns its path. The stream
    // is a temporary, closed at the end of its statement, so the file is complete before a test
    // opens it.
    fs::path putHelpPage(const fs::path& folder)
    {
        fs::create_directories(folder / "Help");
        fs::path page = folder / "Help" / (std::string(title) + ".html");
        std::ofstream(page) << "<html></html>";
        return page;
    }

    fs::path root;
};

// With a page in both folders, the one log entry shows that a single page was opened and which of
// them it was.
TEST_F(PageLinksTest, HelpPageBesideTheProgramComesFirst)
{
    const fs::path beside = putHelpPage(root / "program");
    putHelpPage(root / "data");
    openHelpPage();
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(fs::path(headless::shellLog()[0]), beside);
}

TEST_F(PageLinksTest, InstalledHelpPageWhenTheProgramFolderHasNone)
{
    const fs::path installed = putHelpPage(root / "data");
    openHelpPage();
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(fs::path(headless::shellLog()[0]), installed);
}

// With no page in either folder, the path handed over is the one in the program folder, not the
// installed one.
TEST_F(PageLinksTest, MissingHelpPageIsStillHandedToTheDesktop)
{
    openHelpPage();
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(fs::path(headless::shellLog()[0]), root / "program" / "Help" / (std::string(title) + ".html"));
}

TEST_F(PageLinksTest, WebPageIsTheSiteAndThePageName)
{
    // pageName is a global, so it is kept here and put back before the first ASSERT, which would
    // leave the test early and pass the changed name on to others.
    const AnsiString before = pageName;
    EXPECT_EQ(before, "index.html");
    pageName = "kelvara-virtual-piano-keyboard.html";
    openWebPage();
    pageName = before;
    ASSERT_EQ(headless::shellLog().size(), 1u);
    EXPECT_EQ(headless::shellLog()[0], siteAddress + "/kelvara-virtual-piano-keyboard.html");
    // ".example" has eight characters, so finding it at size minus 8 means the address ends with
    // it.
    EXPECT_EQ(siteAddress.find(".example"), siteAddress.size() - 8) << "a reserved address until there is a real one";
}

// Needs no headless platform: it reads the page from the source tree, which the environment
// variable has to point to. The null check stops the test before a path is built from it.
TEST(HelpPage, ShippedUnderTheNameTheProgramOpens)
{
    const char* source = std::getenv("KELVARA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(fs::path(source) / "assets" / "runtime" / "Help" / (std::string(title) + ".html"));
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the page begins with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    // The hot keys of the program are all explained.
    for (const char* key : {"Space", "F1", "F5", "F6", "F7", "Page Up", "Page Down", "Esc", "options.cfg"})
        EXPECT_NE(page.find(key), std::string::npos) << key;
}

} // namespace
