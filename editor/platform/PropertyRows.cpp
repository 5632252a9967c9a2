/*
 * Builds the flat, ordered row list that a model hands to the property tree. Each typed Add method
 * starts from MakeRow, fills in the value and range fields for its kind, and appends the row
 * through the private Add, which returns the new row's index. Later calls pass that index as their
 * parent, so a parent row must be added before its children. FindRow finds rows again by tag or by
 * caption with a linear scan.
 */
#include "PropertyRows.h"

#include "core/StrUtils.h"

#include <utility>

namespace
{
// Passed to Utf8Prefix, so Text keeps at most this many characters; longer text is cut, not
// refused.
constexpr size_t MaxRowText = 255;

TPropertyRow MakeRow(const std::string& caption, TDataType dataType, int tag, int parent)
{
    TPropertyRow row;
    row.Caption = caption;
    row.DataType = dataType;
    row.Tag = tag;
    row.Parent = parent;
    return row;
}
} // namespace

int TPropertyRows::Add(TPropertyRow row)
{
    // A parent index that does not yet name a row puts the row at the top level instead. For
    // example, parent 5 when Count() is 3 becomes -1, so a row can never point at itself or at a
    // later row.
    if (row.Parent >= Count())
        row.Parent = -1;
    Rows.push_back(std::move(row));
    return Count() - 1;
}

int TPropertyRows::AddText(const std::string& caption, const std::string& text, int parent, int tag,
                           TDataType dataType)
{
    // Static rows (headings) always get NoRowTag, whatever tag is passed, so FindRow(int) never
    // returns them.
    TPropertyRow row = MakeRow(caption, dataType, dataType == dtStatic ? NoRowTag : tag, parent);
    row.Text = std::string(Utf8Prefix(text, MaxRowText));
    return Add(std::move(row));
}

int TPropertyRows::AddHeading(const std::string& caption)
{
    return AddText(caption, {}, -1, NoRowTag, dtStatic);
}

int TPropertyRows::AddInteger(const std::string& caption, int32_t value, int parent, int tag,
                              int32_t max, int32_t min)
{
    TPropertyRow row = MakeRow(caption, dtInteger, tag, parent);
    row.IntValue = value;
    row.IntMin = min;
    row.IntMax = max;
    return Add(std::move(row));
}

int TPropertyRows::AddFloat(const std::string& caption, int tag, int parent, float max, float min,
                            float value)
{
    TPropertyRow row = MakeRow(caption, dtExtended, tag, parent);
    row.FloatValue = value;
    row.FloatMin = min;
    row.FloatMax = max;
    return Add(std::move(row));
}

int TPropertyRows::AddBool(const std::string& caption, bool value, int parent, int tag)
{
    TPropertyRow row = MakeRow(caption, dtBool, tag, parent);
    row.BoolValue = value;
    return Add(std::move(row));
}

int TPropertyRows::AddColor(const std::string& caption, uint32_t color, int parent, int tag)
{
    TPropertyRow row = MakeRow(caption, dtColor, tag, parent);
    row.Color = color;
    return Add(std::move(row));
}

int TPropertyRows::AddCheckList(const std::string& caption, int tag, int parent,
                                const std::bitset<256>& set)
{
    TPropertyRow row = MakeRow(caption, dtChkList, tag, parent);
    row.CheckSet = set;
    return Add(std::move(row));
}

int TPropertyRows::AddVector(const std::string& caption, const std::string& xCaption, int parent,
                             int tag, float max, float min, float x, float y, float z,
                             const std::string& zCaption, const std::string& yCaption)
{
    // The summary row is added first so that its index can be the children's parent. The children
    // are added in x, y, z order, although the captions arrive as x, z, y.
    const int index = Add(MakeRow(caption, dtSummary, NoRowTag, parent));
    AddFloat(xCaption, tag, index, max, min, x);
    AddFloat(yCaption, tag + 1, index, max, min, y);
    AddFloat(zCaption, tag + 2, index, max, min, z);
    return index;
}

const TPropertyRow* TPropertyRows::FindRow(int tag) const
{
    // Rows that only group others all carry NoRowTag, so that tag is never matched even though
    // many rows hold it.
    if (tag == NoRowTag)
        return nullptr;
    for (const TPropertyRow& row : Rows)
        if (row.Tag == tag)
            return &row;
    return nullptr;
}

TPropertyRow* TPropertyRows::FindRow(int tag)
{
    // Reuses the const search; the const_cast only removes the const that this call added to a
    // non-const object.
    return const_cast<TPropertyRow*>(std::as_const(*this).FindRow(tag));
}

const TPropertyRow* TPropertyRows::FindRow(const std::string& caption) const
{
    // Captions are compared exactly, case included, and the first match in list order wins.
    for (const TPropertyRow& row : Rows)
        if (row.Caption == caption)
            return &row;
    return nullptr;
}
