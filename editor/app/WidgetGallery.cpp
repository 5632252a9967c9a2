/*
 * Builds a two-column window that shows the editor's own widgets in their various states. Each
 * helper in the anonymous namespace creates one parentless widget or row. That widget becomes
 * owned by the layout it is added to, so only the top-level window is held by the returned
 * unique_ptr. Labelled puts a caption above a widget, and it frames both whole sections and single
 * controls. The sections in the left column are stacked at the top, and the property tree takes
 * the spare height on the right.
 */
#include "app/WidgetGallery.h"

#include "app/AppServices.h"
#include "platform/PropertyRows.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"
#include "widgets/VellRollout.h"
#include "widgets/VirtualPropertyTree.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
// A small picture for the panels: a ring on a checked ground.
QPixmap PanelPicture()
{
    // The ground is filled first. Two darker 12 x 12 squares at top left and bottom right then
    // make a two-by-two check, and a 2-pixel ring inset by 5 pixels is drawn over both.
    QPixmap picture(24, 24);
    picture.fill(QColor(200, 190, 150));
    QPainter p(&picture);
    p.fillRect(0, 0, 12, 12, QColor(170, 160, 120));
    p.fillRect(12, 12, 12, 12, QColor(170, 160, 120));
    p.setPen(QPen(QColor(120, 60, 30), 2));
    p.drawEllipse(5, 5, 14, 14);
    return picture;
}

// The widget is added with stretch 1, so it takes all the box's spare height and the caption keeps
// only its own height. The 2-pixel margins keep nested captions close together.
QWidget* Labelled(const QString& caption, QWidget* widget)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(caption));
    layout->addWidget(widget, 1);
    return box;
}

QWidget* Buttons()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Buttons are added to the row in the order make is called. A glyph strip is set only for a
    // non-null pixmap, so passing {} gives a button with a caption only.
    const auto make = [&](const QString& caption, const QPixmap& glyph)
    {
        auto* b = new TVellButton;
        b->SetCaption(caption);
        if (!glyph.isNull())
            b->SetGlyphStrip(glyph);
        b->setMinimumSize(64, 56);
        layout->addWidget(b);
        return b;
    };
    // If the resource yields a null pixmap, the isNull check in make leaves this button with its
    // caption alone.
    make("At rest", BitmapResource("PLAYBTN"));
    auto* latched = make("Latched", BitmapResource("HELMETBTN"));
    latched->SetCanLatch(true);
    latched->SetLatched(true);
    // Only this button gets a chequered, lowered down style, so its latched state is drawn with
    // that style.
    TButtonStyle chequered;
    chequered.Chequered = true;
    chequered.Bevel = bvLowered;
    latched->SetDownStyle(chequered);
    auto* refusing = make("Refuses", {});
    refusing->SetCanLatch(true);
    // The handler sets allow to false every time it is asked, so each latch change on this button
    // is refused.
    refusing->OnLatchChanging = [](TVellButton*, bool& allow) { allow = false; };
    // Both buttons share group index 1. Only Group A is latched at the start, so the pair shows a
    // group with one member down.
    for (int i = 0; i < 2; ++i)
    {
        auto* grouped = make(i == 0 ? "Group A" : "Group B", {});
        grouped->SetCanLatch(true);
        grouped->SetGroupIndex(1);
        if (i == 0)
            grouped->SetLatched(true);
    }
    auto* disabled = make("Disabled", BitmapResource("PLAYBTN"));
    disabled->setEnabled(false);
    // The trailing stretch keeps the buttons packed at the left of the row.
    layout->addStretch(1);
    return row;
}

QWidget* Panels()
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    // One panel is made per table entry, each with the same picture, colour and minimum size, so
    // only the show-bitmap mode differs between them.
    const struct
    {
        const char* Name;
        TShowBitmap Show;
    } layouts[] = {{"Centred", sbCentered}, {"Top left", sbTopLeft},   {"Tiled", sbTiled},
                   {"Random", sbRandom},    {"Auto size", sbAutoSize}, {"Top right", sbTopRight},
                   {"Brush", sbBrush}};
    int i = 0;
    for (const auto& l : layouts)
    {
        auto* panel = new TVellPanel;
        panel->SetGlyph(PanelPicture());
        panel->SetShowBitmap(l.Show);
        panel->SetColor(QColor(150, 170, 190));
        panel->setMinimumSize(120, 70);
        // The grid position comes from the running index, four cells to a row. For example, i = 5
        // gives row 1, column 1, so the seven entries fill row 0 and the first three cells of row
        // 1.
        layout->addWidget(Labelled(l.Name, panel), i / 4, i % 4);
        ++i;
    }
    auto* group = new TVellGroupBox("Group box");
    group->SetGlyph(PanelPicture());
    group->SetShowBitmap(sbTiled);
    group->setMinimumSize(120, 70);
    // After the loop i is 7, so the group box takes row 1, column 3, the last cell of the second
    // row.
    layout->addWidget(Labelled("Group box", group), i / 4, i % 4);
    return grid;
}

QWidget* Rollouts()
{
    auto* page = new TVellRolloutPage;
    for (int i = 0; i < 3; ++i)
    {
        // Only the second roll-out (i == 1) gets the rolled-up caption, and only that one is
        // collapsed.
        auto* rollout = new TVellRollout(i == 1 ? "Rolled up" : "Rolled out");
        auto* layout = new QVBoxLayout(rollout);
        // The top margin of 24 pixels, larger than the other three, keeps the label and the number
        // box below the roll-out's top edge.
        layout->setContentsMargins(6, 24, 6, 6);
        layout->addWidget(new QLabel(QString("Contents of roll-out %1").arg(i + 1)));
        auto* number = new TNumInp;
        layout->addWidget(number);
        rollout->resize(240, 90);
        page->AddRollout(rollout);
        // The collapse happens after AddRollout, so the page already holds the roll-out when its
        // expanded state changes.
        if (i == 1)
            rollout->SetExpanded(false);
    }
    page->setMinimumWidth(240);
    return page;
}

QWidget* NumberBoxes()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* whole = new TNumInp;
    whole->SetDatatype(TNumDataType::dtInteger);
    whole->SetRange(0, 100);
    layout->addWidget(Labelled("Integer 0 .. 100", whole));
    auto* fixed = new TNumInp;
    fixed->SetDatatype(TNumDataType::dtSingle);
    fixed->SetNumericType(TNumericType::ntFixed);
    fixed->SetDecimals(3);
    fixed->SetRange(-10, 10);
    layout->addWidget(Labelled("Single, fixed, -10 .. 10", fixed));
    auto* exponent = new TNumInp;
    exponent->SetDatatype(TNumDataType::dtDouble);
    exponent->SetNumericType(TNumericType::ntExponent);
    // No range or decimals are set here, so this box keeps TNumInp's own defaults for them.
    layout->addWidget(Labelled("Double, exponent", exponent));
    return row;
}

QWidget* PropertyTree()
{
    auto* tree = new TVirtualPropertyTree;
    TPropertyRows rows;
    // The value returned by AddHeading is passed to every row below, so all of them are placed
    // under this one heading.
    const int heading = rows.AddHeading("Every row kind");
    rows.AddInteger("Integer", 3, heading, 1, 10, 0);
    rows.AddText("Text", "Mudpit", heading, 2, dtString);
    rows.AddText("Choice", "Long", heading, 3, dtCombo);
    rows.AddColor("Colour", 0x0040a0e0u, heading, 4);
    rows.AddFloat("Decimal", 5, heading, 20.0f, -20.0f, 9.81f);
    rows.AddBool("Truth", true, heading, 6);
    // Bits 0 and 2 are set for the check-list row's initial state; all the other bits are clear.
    std::bitset<256> set;
    set[0] = set[2] = true;
    rows.AddCheckList("Check list", 7, heading, set);
    rows.AddText("Picture", "map.tga", heading, 8, dtImage);
    rows.AddText("File", "track.pak", heading, 9, dtFile);
    rows.AddVector("Vector", "X", heading, 10, 100.0f, -100.0f, 1, 2, 3, "Z", "Y");
    // The two callbacks supply the choices of the combo and check-list rows. The combo row's
    // initial text "Long" is one of the three choices given here.
    tree->OnFillComboList = [](int, std::vector<std::string>& list) {
        list = {"Short", "Long", "Endless"};
    };
    tree->OnFillCheckList = [](int, std::vector<TCheckListItem>& list) {
        list = {{"Bikes"}, {"Quads"}, {"Trucks"}};
    };
    // The rows are handed over after the callbacks are installed.
    tree->SetRows(rows);
    tree->setMinimumSize(320, 320);
    return tree;
}
} // namespace

// The left column gets stretch 3 and the right column stretch 2, so spare width is split three to
// two. The left column ends in a stretch that keeps its sections at the top, while the property
// tree's stretch of 1 makes it take the right column's spare height.
std::unique_ptr<QWidget> CreateWidgetGallery()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("BrakkenTiv widgets");
    auto* outer = new QHBoxLayout(window.get());
    auto* left = new QVBoxLayout;
    left->addWidget(Labelled("Buttons", Buttons()));
    left->addWidget(Labelled("Panels", Panels()));
    left->addWidget(Labelled("Number boxes", NumberBoxes()));
    left->addStretch(1);
    outer->addLayout(left, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(Labelled("Roll-outs", Rollouts()));
    right->addWidget(Labelled("Property tree", PropertyTree()), 1);
    outer->addLayout(right, 2);
    window->resize(1200, 760);
    return window;
}
