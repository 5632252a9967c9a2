// The model library ("Model.lib"): the tree of model categories and, for each known model,
// its collision files, its physics collection and the caption the author sees. The scene asks
// it for collision and physics data; the track and the activity list use its captions.
#pragma once

#include <string>
#include <vector>

struct TLibraryData
{
    bool Found = false;
    std::string Name;
    std::string Reserved;
    std::string CollisionFiles; // names separated by ","; empty for "_undef_"
    std::string Physics;        // physics collection and part file name; empty for "_undef_"
    std::string Caption;
    int Category = 0;
    int Index = -1; // among the model entries
};

class TModelLib
{
public:
    TModelLib() = default;
    // Reads "media\Model.lib" of the game's folder, or "defaults/Model.lib" of the program's
    // folder when gameFolder is empty (the game was not found). A missing file leaves the
    // library empty.
    explicit TModelLib(const std::string& gameFolder);

    // The library file's path for a game folder (as the constructor uses it).
    static std::string LibraryPath(const std::string& gameFolder);
    // Replaces the library by the file's lines; false (library empty) when it cannot be read.
    bool LoadFromFile(const std::string& fileName);
    // Replaces the library by these 8-bit text lines (CR, LF or CR LF separated).
    void LoadFromText(const std::string& text);

    int CategoryCount() const { return FCategoryCount; }
    // Empty / 0 outside 0 .. count - 1.
    std::string CategoryName(int index) const;
    int CategoryDepth(int index) const;
    int ModelCount() const { return int(FLines.size()) - FCategoryCount; }

    // The last entry for the trimmed name, without regard to case; Found false when none.
    TLibraryData FindModel(const std::string& name) const;
    // The index-th model entry; Found false outside the range.
    TLibraryData ModelAt(int index) const;
    // The Name of the entry whose caption is caption (any case), else caption itself.
    std::string NameFromCaption(const std::string& caption) const;

private:
    struct TLine
    {
        std::string Text;
        int Value = 0; // categories: depth; model entries: category index
    };
    TLibraryData Decode(int line) const;

    std::vector<TLine> FLines; // categories first, then the model entries
    int FCategoryCount = 0;
};
