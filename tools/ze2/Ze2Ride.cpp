// ze2 ride: the document's ride loop without a window, the controls scripted by the flags.
#include "Ze2.h"
#include "Ze2TrackSession.h"

#include "ride/KexParticleSystem.h"
#include "ride/KexPlayer.h"
#include "ride/KexRideControls.h"

#include <cmath>

namespace ze2
{
namespace
{
// Opens a track, runs the document's ride loop with fixed control values for the given time,
// prints one status line for each whole second, and ends with the reason the loop stopped.
int Ride(const TArgs& args)
{
    float seconds = 0, throttle = 0, steer = 0, lean = 0, frameMs = 16;
    constexpr TNumberRule control = NumberRule(-1, 1);
    if (args.Positional.size() != 1 ||
        !ParseNumber(args, "--seconds", NumberRule(0.001, 3600), seconds, true) ||
        !ParseNumber(args, "--throttle", NumberRule(0, 1), throttle) ||
        !ParseNumber(args, "--steer", control, steer) ||
        !ParseNumber(args, "--lean", control, lean) ||
        !ParseNumber(args, "--frame-ms", NumberRule(1, 1000), frameMs))
        return ExitUsage;
    TTrackSession session(args);
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    THOVTrackType& doc = *session.Document;
    TScriptedRideControls controls;
    // Each signed control is split into two one-sided actions: steer 0.5 gives SteerLeft 0.5 and
    // SteerRight 0, and steer -0.3 gives SteerLeft 0 and SteerRight 0.3; lean is split the same
    // way.
    controls.Values[RideAction::Accelerate] = throttle;
    controls.Values[RideAction::SteerLeft] = std::max(0.0f, steer);
    controls.Values[RideAction::SteerRight] = std::max(0.0f, -steer);
    controls.Values[RideAction::LeanForward] = std::max(0.0f, lean);
    controls.Values[RideAction::LeanBack] = std::max(0.0f, -lean);
    doc.SetRideControls(&controls);
    if (!doc.StartRide())
        return ExitFailed;

    // The first pass has no time behind it, as the ride's frame timer gives it.
    const float dt = frameMs / 1000.0f;
    float t = 0.0f;
    int second = 1;
    std::string reason = "time";
    // The 1e-4 tolerance absorbs float drift in t. With --seconds 1 and 16 ms frames, the loop
    // makes the zero pass and then steps until t reaches about 1.008, which is 64 passes in all.
    for (bool first = true; t < seconds - 1e-4f; first = false)
    {
        const float step = first ? 0.0f : dt;
        // A failed pass ends the loop with "physics error", but the ride is still ended and the
        // "end" line is still printed.
        if (!doc.RidePass(step))
        {
            reason = "physics error";
            break;
        }
        t += step;
        // Prints at most one line per pass, since dt is never above one second. The fields are the
        // time, the position, the absolute forward speed, the gear, the revs and the frame rate,
        // plus the particle count (0 with no particle system) when --dust is given.
        if (t + 1e-4f >= float(second))
        {
            const TKexPlayer& player = *doc.Player();
            const TKexCustomVehicle& v = player.Vehicle();
            std::vector<std::string> fields = {Fixed(t, 2),
                                               Fixed(player.Position.x) + "," +
                                                   Fixed(player.Position.y) + "," +
                                                   Fixed(player.Position.z),
                                               Fixed(std::fabs(v.ForwardSpeed())),
                                               std::to_string(v.GearBox.Gear),
                                               std::to_string(v.Engine.Revs),
                                               std::to_string(doc.FramesPerSecond)};
            // The live particles (the dust the wheels throw up).
            if (args.Has("--dust"))
                fields.push_back(std::to_string(
                    doc.ParticleSystem() ? doc.ParticleSystem()->ParticleCount() : 0));
            Line(fields);
            ++second;
        }
    }
    // The ride is ended on both ways out of the loop; only a failed StartRide returns before this
    // point.
    doc.EndRide();
    Line({"end", reason});
    return reason == "time" ? ExitOk : ExitFailed;
}
} // namespace

void AddRideCommands(TCommandTable& table)
{
    // The last list holds only the flags that carry a value; the bare switch --dust is left out of
    // it.
    table.push_back({"ride",
                     "TRACK --seconds T [--throttle X] [--steer S] [--lean L] [--frame-ms F] "
                     "[--dust]",
                     Ride,
                     {"--seconds", "--throttle", "--steer", "--lean", "--frame-ms"}});
}
} // namespace ze2
