// The rows a model shows in the property tree, as plain values. A model fills a
// TPropertyRows list with typed rows (caption, kind, tag, value, range) in the order the
// tree shows them; the property tree widget turns the list into its nodes, and hands an
// edited row back to the model as a TPropertyRow. Models and tests need no widget for this.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

// The row kinds, in the property tree's order.
enum TDataType
{
    dtInteger,
    dtString,
    dtCombo,
    dtColor,
    dtExtended,
    dtBool,
    dtStatic,  // a heading (category)
    dtSummary, // groups child rows, such as the x, y and z rows of a vector
    dtChkList,
    dtImage,
    dtFile
};

// Rows that only group others (headings, vector summaries) carry this tag.
constexpr int NoRowTag = -1;

struct TPropertyRow
{
    std::string Caption;
    TDataType DataType = dtStatic;
    int Tag = NoRowTag;
    int Parent = -1; // index of the parent row in the list; -1 at the top level

    std::string Text;     // dtString, dtCombo, dtImage, dtFile (at most 255 characters)
    int32_t IntValue = 0; // dtInteger: the value; dtCombo: the index of the chosen item
    int32_t IntMin = 0, IntMax = 0;
    float FloatValue = 0; // dtExtended
    float FloatMin = 0, FloatMax = 0;
    uint32_t Color = 0; // dtColor, red in the lowest byte
    bool BoolValue = false;
    std::bitset<256> CheckSet; // dtChkList: the checked item numbers
};

// An edited row as the property tree hands it to the row's owner: the row's id (its tag) and
// the row with its new value.
struct TPropertyRecord
{
    int Id = 0;
    TPropertyRow Row;
};

// One item of a check list.
struct TCheckListItem
{
    std::string Text;
    bool Checked = false;
};

class TPropertyRows
{
public:
    std::vector<TPropertyRow> Rows;

    void Clear() { Rows.clear(); }
    int Count() const { return int(Rows.size()); }

    // Each adds one row under parent (a row index, -1 for the top level) and returns its index.
    // Text rows: dtString, dtCombo, dtStatic, dtImage or dtFile; text is cut to 255 characters.
    int AddText(const std::string& caption, const std::string& text, int parent, int tag,
                TDataType dataType);
    // A heading at the top level (tag NoRowTag), the parent of its category's rows.
    int AddHeading(const std::string& caption);
    int AddInteger(const std::string& caption, int32_t value, int parent, int tag, int32_t max,
                   int32_t min);
    int AddFloat(const std::string& caption, int tag, int parent, float max, float min,
                 float value);
    int AddBool(const std::string& caption, bool value, int parent, int tag);
    int AddColor(const std::string& caption, uint32_t color, int parent, int tag);
    int AddCheckList(const std::string& caption, int tag, int parent, const std::bitset<256>& set);
    // A dtSummary row with three dtExtended children tagged tag, tag + 1 and tag + 2.
    int AddVector(const std::string& caption, const std::string& xCaption, int parent, int tag,
                  float max, float min, float x, float y, float z, const std::string& zCaption,
                  const std::string& yCaption);

    // The first value row with that tag; nullptr when none.
    const TPropertyRow* FindRow(int tag) const;
    TPropertyRow* FindRow(int tag);
    // The first row with that caption, headings included; nullptr when none.
    const TPropertyRow* FindRow(const std::string& caption) const;

private:
    int Add(TPropertyRow row);
};
