// The GUI tests' program: Qt on the offscreen platform (or the display the run has) and a program
// directory laid out from the build's; and a check that a screenshot is not blank.
#pragma once

#include <QApplication>
#include <QImage>
#include <QSet>
#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace tarvik::gui {

// How many colours the image shows, up to `enough`.
inline int Colours(const QImage& image, int enough) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < enough; y += 2)
        for (int x = 0; x < image.width() && seen.size() < enough; x += 2) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

// Qt on the offscreen platform (or the display the run has) and a program directory laid out
// from the build's.
struct GuiProgram {
    explicit GuiProgram(bool offscreen = true) {
        namespace fs = std::filesystem;
        if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
        qt = std::make_unique<QApplication>(argc, argv);
        const fs::path bin = TARVIK_BIN_DIR;
        fs::copy(bin / "Archives", program.Path() / "Archives", fs::copy_options::recursive);
        fs::copy(bin / "LanguageDef", program.Path() / "LanguageDef", fs::copy_options::recursive);
        fs::copy(bin / "MCData", program.Path() / "MCData", fs::copy_options::recursive);
        fs::copy(bin / "Firmware", program.Path() / "Firmware", fs::copy_options::recursive);
        fs::copy(bin / "PackInst", program.Path() / "PackInst", fs::copy_options::recursive);
        fs::copy_file(bin / "ViewConfig.ini", program.Path() / "ViewConfig.ini");
    }
    int argc = 1;
    char name[17] = "gui_session_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    tarvik::testing::TempDir program;
};

}  // namespace tarvik::gui
