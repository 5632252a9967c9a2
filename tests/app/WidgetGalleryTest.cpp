// The widget gallery (BrakkenTiv --widget-gallery) shows every widget in its states.
#include "app/WidgetGallery.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"
#include "widgets/VellRollout.h"
#include "widgets/VirtualPropertyTree.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

TEST(WidgetGallery, ShowsEveryWidgetInItsStates)
{
    const std::unique_ptr<QWidget> gallery = CreateWidgetGallery();
    gallery->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gallery.get()));

    int latched = 0, disabled = 0;
    for (const TVellButton* b : gallery->findChildren<TVellButton*>())
    {
        latched += b->Latched();
        disabled += !b->isEnabled();
    }
    EXPECT_EQ(latched, 2); // the latched one and the first of the group
    EXPECT_EQ(disabled, 1);
    // Seven panel layouts and the group box.
    EXPECT_GE(gallery->findChildren<TVellPanel*>().size(), 8);
    int rolledUp = 0;
    for (const TVellRollout* r : gallery->findChildren<TVellRollout*>())
        rolledUp += !r->Expanded();
    EXPECT_EQ(rolledUp, 1);
    // One row of every kind.
    auto* tree = gallery->findChild<TVirtualPropertyTree*>();
    ASSERT_NE(tree, nullptr);
    std::set<TDataType> kinds;
    for (const TPropertyRow& row : tree->Rows().Rows)
        kinds.insert(row.DataType);
    EXPECT_EQ(kinds.size(), 11u);
    EXPECT_FALSE(gallery->grab().isNull());
}
