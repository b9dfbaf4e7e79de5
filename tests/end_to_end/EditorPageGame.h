#pragma once
// The editor page's example game, as docs/editor.md writes it, for the tests that drive the
// editor through the host.
#include <filesystem>
#include <string>

namespace mgtest {

// The command that writes the game into `root`, a game's folder: the page's files (its scripts
// into zel/, its input scripts and art script beside it), the demo's menu art and the editor's
// art.
inline std::string WriteEditorPageGame(const std::filesystem::path& root)
{
    const std::string python = MG_PYTHON;
    return python + " " + MG_TESTS_DIR + "/end_to_end/doc_tutorial.py --files " + MG_DATA_SOURCE_DIR +
           "/../docs/editor.md '" + root.string() + "' && " + python + " " + MG_DATA_SOURCE_DIR + "/demo_menu.py '" +
           (root / "zel").string() + "' && cd '" + root.string() + "' && " + python + " make_editor_art.py";
}

} // namespace mgtest
