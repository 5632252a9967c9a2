/*
 * Loads the model library text. Lines starting with "|" are models, which belong to the most
 * recent category; every other kept line is a category at its tab depth; blank lines and ";" lines
 * are skipped. FLines holds all categories first and then all models, and FCategoryCount marks
 * where they split. A category's Value is its depth and a model's Value is its category index.
 * Decode splits a model line into its fields, and FindModel and NameFromCaption search only the
 * model part.
 */
#include "scene/ModelLib.h"

#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"

#include <algorithm>

namespace
{
std::string TrimBlanksAndTabs(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return std::string(s.substr(a, b - a));
}

std::string Field(const std::string& value)
{
    const std::string t = Trim(value);
    // "_undef_" in any case means empty: "  _UNDEF_ " gives "".
    return LowerCase(t) == "_undef_" ? std::string() : t;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TModelLib::TModelLib(const std::string& gameFolder)
{
    // A file that cannot be read leaves an empty library.
    LoadFromFile(LibraryPath(gameFolder));
}

std::string TModelLib::LibraryPath(const std::string& gameFolder)
{
    // Without a game folder the program's own default library is used.
    if (gameFolder.empty())
        return ProgramFolder() + "defaults/Model.lib";
    return IncludeTrailingBackslash(gameFolder) + "media\\Model.lib";
}

bool TModelLib::LoadFromFile(const std::string& fileName)
{
    FLines.clear();
    FCategoryCount = 0;
    try
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
        LoadFromText(std::string(bytes.begin(), bytes.end()));
        return true;
    }
    catch (const EStreamError&)
    {
        // The lists were cleared before the read, so a failure leaves no categories and no models.
        return false;
    }
}

void TModelLib::LoadFromText(const std::string& text)
{
    std::vector<TLine> categories;
    std::vector<TLine> models;
    int previousDepth = -1;
    size_t start = 0;
    // Using <= also reads a final line that has no break. An empty text, or the empty piece after
    // a last break, is skipped as blank.
    while (start <= text.size())
    {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view raw = std::string_view(text).substr(start, end - start);
        // CR LF is one break.
        start =
            end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);

        int depth = 0;
        while (size_t(depth) < raw.size() && raw[size_t(depth)] == '\t')
            ++depth;
        // Depth rises by at most one over the last kept line. After depth 0, a line with three
        // tabs gets depth 1, and the first kept line always gets 0.
        if (depth > previousDepth + 1)
            depth = previousDepth + 1;
        const std::string line = AnsiToUtf8(TrimBlanksAndTabs(raw));
        if (line.empty() || line[0] == ';')
            continue;
        // Model lines update the depth too, so their tabs limit the next category.
        previousDepth = depth;
        if (line[0] == '|')
            models.push_back({line, categories.empty() ? 0 : int(categories.size()) - 1});
        else
            categories.push_back({line, depth});
    }
    FCategoryCount = int(categories.size());
    FLines = std::move(categories);
    FLines.insert(FLines.end(), models.begin(), models.end());
}

std::string TModelLib::CategoryName(int index) const
{
    return index >= 0 && index < FCategoryCount ? FLines[size_t(index)].Text : std::string();
}

int TModelLib::CategoryDepth(int index) const
{
    return index >= 0 && index < FCategoryCount ? FLines[size_t(index)].Value : 0;
}

TLibraryData TModelLib::Decode(int line) const
{
    TLibraryData d;
    // line indexes FLines directly, so callers pass the index of a model line.
    const TLine& l = FLines[size_t(line)];
    // "|" Name "|" CollisionFiles "|" Reserved "|" Physics "|" Caption
    std::vector<std::string> fields = SplitString(l.Text, '|');
    // The resize to six fields means short lines decode with empty fields.
    fields.resize(std::max<size_t>(fields.size(), 6));
    d.Found = true;
    d.Name = Trim(fields[1]);
    d.CollisionFiles = Field(fields[2]);
    d.Reserved = Trim(fields[3]);
    d.Physics = Field(fields[4]);
    std::string caption = fields[5];
    // Any further "|" belongs to the caption and is joined back in.
    for (size_t i = 6; i < fields.size(); ++i)
        caption += "|" + fields[i];
    d.Caption = Trim(caption);
    d.Category = l.Value;
    d.Index = line - FCategoryCount;
    return d;
}

TLibraryData TModelLib::FindModel(const std::string& name) const
{
    const std::string key = "|" + LowerCase(Trim(name)) + "|";
    // The search goes from the last model backwards, so a later line for the same name wins. The
    // match is on the prefix "|name|" in lower case.
    for (int i = int(FLines.size()) - 1; i >= FCategoryCount; --i)
        if (LowerCase(FLines[size_t(i)].Text).compare(0, key.size(), key) == 0)
            return Decode(i);
    return {};
}

TLibraryData TModelLib::ModelAt(int index) const
{
    if (index < 0 || index >= ModelCount())
        return {};
    return Decode(FCategoryCount + index);
}

std::string TModelLib::NameFromCaption(const std::string& caption) const
{
    // The first model whose line ends in "|" plus the caption, compared in lower case, gives its
    // name. Without a match the caption comes back unchanged.
    const std::string tail = "|" + LowerCase(caption);
    for (int i = FCategoryCount; i < int(FLines.size()); ++i)
        if (EndsWith(LowerCase(FLines[size_t(i)].Text), tail))
            return Decode(i).Name;
    return caption;
}
