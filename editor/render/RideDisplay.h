// The heads-up display of a test ride, painted over the 3D view: the speed dial with its two
// needles (the speed on the large one, the engine's revs on the small one) in the lower
// left corner, the gear, the revs and the frames per second. The window paints it on its
// panel's overlay; ze2 render paints it on the frame it read back.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

class QPainter;
class THOVTrackType;

// The gear as the display shows it: "N" in neutral, else its number.
QString RideGearText(int gear);
// The dial's needle angle (radians, counter-clockwise on the screen) for a fraction of full
// scale: from -250 degrees at 0 through 220 degrees clockwise.
double RideNeedleAngle(double fraction);

class TRideDisplay
{
public:
    // Loads the dial's pictures ("SpeedoFace.dxt", "speedometer_needle.dxt") through the
    // document's resources, once; without either the dial is not drawn.
    void LoadImages(const THOVTrackType& document);
    bool HasDial() const { return !FFace.isNull() && !FNeedle.isNull(); }

    // Paints the display of the document's ride over a view of the given height.
    void Paint(QPainter& painter, const THOVTrackType& document, int height,
               const QFont& font) const;

private:
    bool FTried = false;
    QImage FFace, FNeedle;
};
