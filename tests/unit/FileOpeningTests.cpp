// Which downloaded files are shown in the file manager instead of opened.

#include "services/desktop/FileOpening.h"
#include "support/TestEnvironment.h"
#include "support/TestLocale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>

using namespace orvane;
using namespace orvane::testing;

namespace {

namespace fs = std::filesystem;

// The first bytes of an x86-64 ELF program and of a Windows one.
const std::string elfProgram = std::string("\x7f"
                                           "ELF\x02\x01\x01",
                                           7) +
                               std::string(9, '\0') + std::string("\x02\x00\x3e\x00\x01\x00\x00\x00", 8) +
                               std::string(40, '\0');
const std::string windowsProgram = "MZ\x90" + std::string(61, '\0') + "PE";
const std::string zipArchive = std::string("PK\x03\x04\x14\x00\x08\x00", 8) + std::string(40, '\0');
const std::string pdfDocument = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
const std::string jpegImage = std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + std::string(40, '\0');

class FileOpeningTest : public EnvironmentTest {};

TEST_F(FileOpeningTest, FilesAHandlerWouldRunAreRevealedByNameOrByContent) {
    struct Case {
        const char* name;
        std::string bytes;
        bool runnable;
    };
    const std::vector<Case> cases{
        // What the name says
        {"tool.jar", zipArchive, true},
        {"Setup.EXE", windowsProgram, true},
        {"installer.msi", std::string(64, '\0'), true},
        {"start.bat", "@echo off\r\n", true},
        {"macro.vbs", "MsgBox 1\r\n", true},
        {"launch.jnlp", "<?xml version=\"1.0\"?><jnlp/>", true},
        {"App-x86_64.AppImage", elfProgram, true},
        {"build.py", "print(1)\n", true},
        {"task.rb", "puts 1\n", true},
        {"launcher.desktop", "[Desktop Entry]\nExec=true\n", true},
        {"org.example.App.flatpakref", "[Flatpak Ref]\n", true},
        {"package.deb", "!<arch>\ndebian-binary\n", true},
        {"package.rpm", std::string("\xed\xab\xee\xdb", 4), true},
        // What the bytes say, whatever the name
        {"invoice.pdf", windowsProgram, true},
        {"holiday.jpg", elfProgram, true},
        {"readme", "#!/bin/sh\necho hi\n", true},
        {"notes.txt", "#!/usr/bin/env some-interpreter\n", true},
        {"entry.txt", "[Desktop Entry]\nType=Application\nExec=true\n", true},
        // Documents
        {"report.pdf", pdfDocument, false},
        {"photo.jpeg", jpegImage, false},
        {"archive.zip", zipArchive, false},
        {"notes.txt", "Shopping list\n", false},
        {"empty.txt", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = env.tmp() / "case" / c.name;
        writeFile(file, c.bytes);
        EXPECT_EQ(FileOpening::isRunnable(file), c.runnable);
        fs::remove_all(env.tmp() / "case");
    }
}

// A name's extension is read in ASCII, whatever the desktop's language: in
// Turkish the lower case of "I" is a dotless "ı", so ".MSI" read as ".msI",
// which no list of extensions holds.
TEST_F(FileOpeningTest, ARunnableExtensionInCapitalsIsKnownInAnyLanguage) {
    const auto turkish = localeForTest(env, "tr_TR");
    ASSERT_TRUE(turkish) << "no Turkish locale (localedef and the locales package make one)";
    ASSERT_TRUE(std::setlocale(LC_CTYPE, turkish->c_str()));
    struct Restore {
        ~Restore() { std::setlocale(LC_CTYPE, "C"); }
    } restore;
    for (const char* name : {"SETUP.MSI", "TOOL.BIN", "START.PIF", "LINK.LNK", "APP.APPIMAGE", "PAGE.HTA"}) {
        SCOPED_TRACE(name);
        const fs::path file = env.tmp() / "case" / name;
        writeFile(file, "hello\n");
        EXPECT_TRUE(FileOpening::isRunnable(file));
        fs::remove_all(env.tmp() / "case");
    }
}

TEST_F(FileOpeningTest, ExecutableFilesAndOtherThanPlainFilesAreRevealedAndFoldersOpened) {
    const fs::path marked = env.tmp() / "notes.txt";
    writeFile(marked, "Shopping list\n");
    EXPECT_FALSE(FileOpening::isRunnable(marked));
    fs::permissions(marked, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(FileOpening::isRunnable(marked));

    // A pipe is judged without waiting for a writer.
    const fs::path pipe = env.tmp() / "stream.pdf";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(FileOpening::isRunnable(pipe));

    fs::create_directories(env.tmp() / "folder.sh");
    EXPECT_FALSE(FileOpening::isRunnable(env.tmp() / "folder.sh"));

    // A file gone since it was listed is judged by its name.
    EXPECT_TRUE(FileOpening::isRunnable(env.tmp() / "gone.exe"));
    EXPECT_FALSE(FileOpening::isRunnable(env.tmp() / "gone.pdf"));
}

} // namespace
