// Scenes of the main window for scripts/screenshots-main, made in this
// process from the program's templates as WinMain makes them:
//   main_screenshots BOOK OUTDIR [PREFIX]
// writes PREFIXmain (the book), PREFIXmain-search (a search typed) and
// PREFIXabout (the About box over the window, opened by its menu command).
#include "SceneStage.h"
#include "resources/resource.h"

int wmain(int argc, wchar_t** argv) {
    return nvtest::PlayScenes(argc, argv, L"main_screenshots", [](nvtest::SceneStage& stage) {
        stage.Shoot(L"main");
        SetDlgItemTextW(stage.Main(), IDC_SEARCH_BOX, L"an");
        stage.Shoot(L"main-search");
        SetDlgItemTextW(stage.Main(), IDC_SEARCH_BOX, L"");

        stage.WhenDialogOpens([&stage](HWND about) {
            stage.Shoot(L"about", {about});
            PostMessageW(about, WM_COMMAND, IDOK, 0);
        });
        stage.Command(stage.Main(), IDM_HELP_ABOUT);
    });
}
