// Rows for the property tree, described as plain values. A model fills a list of rows with
// the same calls the tree offers (AddText, AddInteger, AddFloat, AddBool, AddColor, AddVector);
// the tree widget shows them, and hands an edited row back to its owner as a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TDataType
{
    dtInteger,
    dtString,
    dtCombo,
    dtColor,
    dtExtended,
    dtBool,
    dtStatic,
    dtSummary,
    dtChkList,
    dtImage,
    dtFile
};

struct TPropertyRow
{
    std::string Caption;
    TDataType DataType = TDataType::dtStatic;
    int32_t Tag = 0;
    int Parent = -1; // index of the parent row in the list; -1 at the top level
    // dtInteger: the value and its range; dtCombo: the index of the chosen item.
    int32_t IntValue = 0;
    int32_t IntMin = 0;
    int32_t IntMax = 0;
    // dtString, dtCombo, dtImage, dtFile: the text (at most 255 characters).
    std::string Text;
    // dtColor: red in the lowest byte.
    uint32_t Color = 0;
    // dtExtended: the value and its range.
    float Float = 0;
    float FloatMin = 0;
    float FloatMax = 0;
    bool Bool = false;
};

class TPropertyRows
{
public:
    std::vector<TPropertyRow> Rows;

    // Each returns the new row's index. A heading (dtStatic) at the top level is the parent
    // its owner gives the rows of its category.
    int AddText(const std::string& caption, const std::string& text, int parent, int tag,
                TDataType dataType);
    int AddInteger(const std::string& caption, int32_t value, int parent, int tag, int32_t max,
                   int32_t min);
    int AddFloat(const std::string& caption, int tag, int parent, float max, float min,
                 float value);
    int AddBool(const std::string& caption, bool value, int parent, int tag);
    int AddColor(const std::string& caption, uint32_t color, int parent, int tag);
    // A dtSummary row with three dtExtended children tagged tag, tag + 1, tag + 2.
    int AddVector(const std::string& caption, const std::string& xCaption, int parent, int tag,
                  float max, float min, float x, float y, float z, const std::string& zCaption,
                  const std::string& yCaption);

    void Clear() { Rows.clear(); }
    // The first row with that tag (headings and summaries included); nullptr when none.
    const TPropertyRow* FindRow(int tag) const;
    const TPropertyRow* FindRow(const std::string& caption) const;

private:
    int Add(const std::string& caption, TDataType dataType, int parent, int tag,
            const std::function<void(TPropertyRow&)>& fill);
};
