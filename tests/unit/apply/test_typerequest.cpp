// The apply step the tray program's type switches share with hueweave-sim:
// what it records, and what it leaves alone when it stops early.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "engine/apply/typerequest.h"
#include "engine/standardderivation.h"
#include "libmonlock/libmonlock.h"
#include "monitor/core/featureids.h"
#include "settings/cregistry.h"
#include "settings/csettingstandard.h"
#include "tests/support/hwchild.h"
#include "tests/support/virtualmonitor.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;

namespace {

// Drives type requests against a freshly plugged virtual monitor and checks the returned result
// together with the side effects: the monitor's write count or state and the type held by
// CRegistry. The ApplyTypeToMonitor tests get a parameter set, put one obstacle in place and call
// apply directly. RunTypeRequest is fed step lists and counting lambdas instead, and RequestType
// then meets real obstacles that are lifted one at a time. Loaded supplies a valid set for the
// plugged row; its check is non-fatal, so after a failed load the test still goes on with whatever
// p holds.
CParameter Loaded(const Monitor& m, SimulationType type)
{
    CSettingStandard store;
    CParameter p;
    EXPECT_EQ(LoadStandard(store, type, p, false, TargetMonitor{m.handle, m.row}),
              LoadResult::Loaded);
    return p;
}

}  // namespace

TEST(ApplyTypeToMonitor, WritesOnceAndRecordsTheTypeEvenWhenOnlyTheWriteFails)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const TargetMonitor target{m.handle, m.row};
    CRegistry registry;
    const CParameter deutan = Loaded(m, TypeD);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::Written);
    // The same request again must answer Unchanged, which shows that apply compares before it
    // writes.
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::Unchanged);
    EXPECT_EQ(registry.GetTypeCurrent(), TypeD);

    // The user asked for protan: a later re-apply must aim at it although
    // this write failed.
    m.FailFeature(feature::kPageMain, 63, vmon::kFaultSet);
    const CParameter protan = Loaded(m, TypeP);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeP, protan, registry), TypeRequestResult::WriteFailed);
    // The registry held TypeD after the first request, so TypeP here can only come from the
    // request whose write failed.
    EXPECT_EQ(registry.GetTypeCurrent(), TypeP);
}

TEST(ApplyTypeToMonitor, StopsBeforeRecordingWhenTheModeOrAnotherApplicationStandsInTheWay)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const TargetMonitor target{m.handle, m.row};
    CRegistry registry;
    // Loaded before any obstacle is set up, so the refusals below come from apply and not from a
    // failed load.
    const CParameter tritan = Loaded(m, TypeT);
    m.FailFeature(feature::kPageMain, 21, vmon::kFaultSet);
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeT, tritan, registry), TypeRequestResult::ModeFailed);
    // The handle is still the good one; only the row is invalid, so the row alone causes this
    // refusal.
    EXPECT_EQ(ApplyTypeToMonitor(TargetMonitor{m.handle, -1}, TypeT, tritan, registry),
              TypeRequestResult::UnknownRow);
    {
        // The inner braces limit the helper's lifetime to this one check, so the name is held only
        // while Conflicting is expected.
        hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                            {"hold", "Global\\Quorvi.Gamutry.LT"});
        std::string line;
        // Waits for the helper's line before going on. Without it the request could run before the
        // helper holds the name and return another result.
        ASSERT_TRUE(other.ReadLine(line));
        EXPECT_EQ(ApplyTypeToMonitor(target, TypeT, tritan, registry),
                  TypeRequestResult::Conflicting);
    }
    // Covers all three refusals at once, so the failed mode attempt does not count as a write
    // either.
    EXPECT_EQ(m.Writes(), 0u);
    EXPECT_NE(registry.GetTypeCurrent(), TypeT);
}

TEST(ApplyTypeToMonitor, AParameterSetThatWasNeverLoadedIsRefusedNotWritten)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CRegistry registry;
    const vmon::VmonState before = m.State();
    EXPECT_EQ(ApplyTypeToMonitor(TargetMonitor{m.handle, m.row}, TypeP, CParameter(), registry),
              TypeRequestResult::NotLoaded);
    const vmon::VmonState after = m.State();
    // Compares the matrix only; a change to another feature, such as the colour mode, would not
    // show here.
    EXPECT_TRUE(std::equal(std::begin(before.matrix63), std::end(before.matrix63),
                           std::begin(after.matrix63)));
}

TEST(ApplyTypeToMonitor, ATypeThatCannotBeRecordedIsReportedThoughTheMonitorShowsIt)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const TargetMonitor target{m.handle, m.row};
    // The settings file is a folder: nothing can be stored.
    const std::string hive = hwtest::SandboxDir() + "/config/Quorvi/hkcu.reg";
    // Creates a folder at the file's own path, before the registry object exists, so the registry
    // cannot find the path usable at any point.
    std::filesystem::create_directories(hive);
    CRegistry registry;
    const CParameter deutan = Loaded(m, TypeD);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::NotRecorded);
    // Must not turn into Unchanged: the type was never stored, so repeating the request has to
    // report the same problem again.
    EXPECT_EQ(ApplyTypeToMonitor(target, TypeD, deutan, registry), TypeRequestResult::NotRecorded);
    // Capturing started before both calls, so the message may come from either one; it has to name
    // the path that could not be written.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(hive), std::string::npos);
    EXPECT_TRUE(TypeRequestShown(TypeRequestResult::NotRecorded));
    EXPECT_GT(m.Writes(), 0u);
}

TEST(ApplyTypeToMonitor, ParametersThatGiveNoConversionAreCalledThatAndNotWritten)
{
    const Monitor m = PlugAndAddress("QV-B05");
    CRegistry registry;
    const struct {
        const char* what;
        std::function<void(StandardInputs&)> change;
    } cases[] = {
        {"all-zero vertices", [](StandardInputs& in) { in.vertices = {0, 0, 0, 0, 0, 0}; }},
        {"all-zero chromaticities",
         [](StandardInputs& in) {
             std::fill(std::begin(in.chromaticity), std::end(in.chromaticity), 0.0);
         }},
    };
    for (const auto& c : cases) {
        // Starts from fresh defaults in each round, so only the one zeroed group of inputs makes
        // the conversion unusable.
        StandardInputs in = DefaultStandardInputs(TypeP);
        c.change(in);
        CParameter p;
        DeriveStandard(in, TypeP, p);
        // The set has been through DeriveStandard, so it counts as loaded but Degenerate; the
        // default-constructed CParameter below is NeverLoaded instead.
        EXPECT_EQ(CheckConversion(m.row, p), ConversionCheck::Degenerate) << c.what;
        EXPECT_EQ(ApplyTypeToMonitor(TargetMonitor{m.handle, m.row}, TypeP, p, registry),
                  TypeRequestResult::Unusable)
            << c.what;
    }
    EXPECT_EQ(CheckConversion(m.row, CParameter()), ConversionCheck::NeverLoaded);
    // Two refused requests leave one write in total, so the second did not set the mode again.
    EXPECT_EQ(m.Writes(), 1u);  // the colour mode only
}

// Each step stops the request where its caller put it, and apply runs only
// when every step passed: with the monitor not ready, its short lock held by
// another application and another application of the maker running, the
// first step named is the one that speaks. A request from outside the
// program (hueweave-sim apply) takes the lock before anything else.
TEST(RunTypeRequest, TheFirstStepInTheCallersOrderThatFailsEndsTheRequest)
{
    const Monitor m = PlugAndAddress("QV-B05");
    m.Change([](vmon::VmonState& s) { s.readyValue = 2; });
    QMLInit();
    hwtest::Child holder(hwtest::BinPath("monlock_holder"), {});
    // These answers are asserted because the expected results below depend on the short lock
    // really being held by the other process.
    ASSERT_EQ(holder.Ask("init"), "00000000");
    ASSERT_EQ(holder.Ask("short SN123456 QV-B05 0"), "00000000");
    hwtest::Child other(hwtest::BinPath("hw_namedmutex_helper"),
                        {"hold", "Global\\Quorvi.Gamutry.LT"});
    std::string line;
    ASSERT_TRUE(other.ReadLine(line));

    const TargetMonitor target{m.handle, m.row, "SN123456", "QV-B05"};
    using Step = TypeRequestStep;
    // With every obstacle present, the order decides the result: "hot key" stops at Ready although
    // ShortLock would fail too, and "rules first" is Ignored because admit returns false before
    // Ready is looked at. "guard only" reaches apply, so Guard checks none of these obstacles.
    const struct {
        const char* order;
        std::vector<Step> steps;
        bool admit;
        TypeRequestResult result;
    } cases[] = {
        {"hot key", {Step::Ready, Step::Admit, Step::ShortLock}, true, TypeRequestResult::NotReady},
        {"palette", {Step::ShortLock}, true, TypeRequestResult::Locked},
        {"conflict first",
         {Step::NoConflict, Step::ShortLock},
         true,
         TypeRequestResult::Conflicting},
        {"rules first", {Step::Admit, Step::Ready}, false, TypeRequestResult::Ignored},
        {"guard only", {Step::Guard}, true, TypeRequestResult::Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        int admitted = 0;
        int applied = 0;
        const TypeRequestResult result = RunTypeRequest(
            target, c.steps,
            [&] {
                ++admitted;
                return c.admit;
            },
            [&] {
                ++applied;
                return TypeRequestResult::Written;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(applied, result == TypeRequestResult::Written ? 1 : 0);
        // An upper bound, since a request that ends early never asks: "hot key" stops at Ready and
        // leaves the count at 0.
        EXPECT_LE(admitted, 1);
    }

    CSettingStandard store;
    CParameter p;
    // RequestType brings its own order. Removing the obstacles one by one reveals it: lock first,
    // then the conflicting application, then readiness.
    EXPECT_EQ(RequestType(target, TypeD, store, p), TypeRequestResult::Locked);
    holder.CloseStdin();
    // Waiting for the exit makes sure the process has let go of the lock before the next request
    // is made.
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(RequestType(target, TypeD, store, p), TypeRequestResult::Conflicting);
    other.CloseStdin();
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(RequestType(target, TypeD, store, p), TypeRequestResult::NotReady);
    // The Written result of "guard only" came from the lambda, so the monitor itself was never
    // written in this test.
    EXPECT_EQ(m.Writes(), 0u);
    QMLRelease();
}
