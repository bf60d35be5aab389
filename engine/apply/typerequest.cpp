#include "engine/apply/typerequest.h"

#include <optional>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/targetaccess.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "settings/cmonitoraccessguard.h"

const char* DescribeTypeRequestResult(TypeRequestResult result)
{
    switch (result) {
        case TypeRequestResult::Written:
            return "written";
        case TypeRequestResult::Unchanged:
            return "unchanged";
        case TypeRequestResult::Locked:
            return "locked by another application that is talking to the monitor";
        case TypeRequestResult::Ignored:
            return "ignored";
        case TypeRequestResult::Conflicting:
            return "another application that drives the monitors is running";
        case TypeRequestResult::NotReady:
            return "the monitor is not ready to take a conversion";
        case TypeRequestResult::NotLoaded:
            return "the parameters could not be loaded from the monitor";
        case TypeRequestResult::Unusable:
            return "the parameters give no usable conversion";
        case TypeRequestResult::OutOfRange:
            return "the matrix has an element the monitor's fixed-point form cannot hold";
        case TypeRequestResult::UnknownRow:
            return "the monitor has no matrix method";
        case TypeRequestResult::ModeFailed:
            return "the monitor did not take the colour mode";
        case TypeRequestResult::WriteFailed:
            return "writing the conversion failed";
        case TypeRequestResult::NotCommitted:
            return "written, but the monitor did not store its colour mode";
        case TypeRequestResult::NotRecorded:
            return "shown, but the type could not be recorded as \"TypeCurrent\"";
    }
    return "unknown result";
}

TypeRequestResult ApplyTypeToMonitor(const TargetMonitor& target, SimulationType type,
                                     const CParameter& parameter, CRegistry& registry)
{
    if (FindConflictingApplication() != 0) {
        return TypeRequestResult::Conflicting;
    }
    CMonitorAccessGuard guard;
    const ModelTableRow* row = GetModelRow(target.row);
    if (row == nullptr) {
        return TypeRequestResult::UnknownRow;
    }
    if (target.row != kMultistepRow && !SetModelColourMode(target.device, target.row)) {
        return TypeRequestResult::ModeFailed;
    }
    TypeRequestResult result = TypeRequestResult::WriteFailed;
    switch (WriteConversionResult(target.device, target.row, parameter)) {
        case ConversionResult::Written:
            result = CommitColourModeSetting(target.device, target.row)
                         ? TypeRequestResult::Written
                         : TypeRequestResult::NotCommitted;
            break;
        case ConversionResult::Unchanged:
            result = TypeRequestResult::Unchanged;
            break;
        case ConversionResult::Refused:
            switch (CheckConversion(target.row, parameter)) {
                case ConversionCheck::OutOfRange:
                    result = TypeRequestResult::OutOfRange;
                    break;
                case ConversionCheck::Degenerate:
                    result = TypeRequestResult::Unusable;
                    break;
                default:
                    result = TypeRequestResult::NotLoaded;
                    break;
            }
            break;
        case ConversionResult::Failed:
            break;
    }
    const bool recorded = registry.SetTypeCurrent(type);
    if (!recorded &&
        (result == TypeRequestResult::Written || result == TypeRequestResult::Unchanged)) {
        return TypeRequestResult::NotRecorded;
    }
    return result;
}

namespace {

// The short monitor lock for the lifetime of the object, once tried.
class CShortLock {
public:
    explicit CShortLock(const TargetMonitor& t) : m_target(t)
    {
        m_held = LockTargetMonitor(t.first, t.second);
    }
    ~CShortLock()
    {
        if (m_held) {
            UnlockTargetMonitor(m_target.first, m_target.second);
        }
    }
    CShortLock(const CShortLock&) = delete;
    CShortLock& operator=(const CShortLock&) = delete;
    bool Held() const { return m_held; }

private:
    const TargetMonitor& m_target;
    bool m_held = false;
};

// The normal-mode load of a request from outside the program, its check, and
// the apply step.
TypeRequestResult LoadAndApply(const TargetMonitor& target, SimulationType type,
                               CSettingStandard& store, CParameter& parameter, int32_t degree)
{
    switch (LoadStandard(store, type, parameter, false, target, degree)) {
        case LoadResult::Loaded:
            break;
        case LoadResult::Conflicting:
            return TypeRequestResult::Conflicting;
        case LoadResult::NotReady:
            return TypeRequestResult::NotReady;
        case LoadResult::InvalidType:
        case LoadResult::PanelUnreadable:
            return TypeRequestResult::NotLoaded;
    }
    switch (CheckConversion(target.row, parameter)) {
        case ConversionCheck::Ok:
            break;
        case ConversionCheck::NeverLoaded:
            return TypeRequestResult::NotLoaded;
        case ConversionCheck::Degenerate:
            return TypeRequestResult::Unusable;
        case ConversionCheck::OutOfRange:
            return TypeRequestResult::OutOfRange;
        case ConversionCheck::UnknownRow:
            return TypeRequestResult::UnknownRow;
    }
    return ApplyTypeToMonitor(target, type, parameter, store);
}

}  // namespace

TypeRequestResult RunTypeRequest(const TargetMonitor& target,
                                 std::span<const TypeRequestStep> steps,
                                 const std::function<bool()>& admit,
                                 const std::function<TypeRequestResult()>& apply)
{
    // What the steps take is held until the request ends; the guard is let
    // go before the lock, the reverse of a request that locks first.
    std::optional<CShortLock> lock;
    std::optional<CMonitorAccessGuard> guard;
    for (const TypeRequestStep step : steps) {
        switch (step) {
            case TypeRequestStep::Admit:
                if (!admit || !admit()) {
                    return TypeRequestResult::Ignored;
                }
                break;
            case TypeRequestStep::Ready: {
                const CMonitorAccessGuard ask;
                if (!IsMonitorReady(target.device)) {
                    return TypeRequestResult::NotReady;
                }
                break;
            }
            case TypeRequestStep::Guard:
                if (!guard) {
                    guard.emplace();
                }
                break;
            case TypeRequestStep::ShortLock:
                if (!lock) {
                    lock.emplace(target);
                }
                if (!lock->Held()) {
                    return TypeRequestResult::Locked;
                }
                break;
            case TypeRequestStep::NoConflict:
                if (FindConflictingApplication() != 0) {
                    return TypeRequestResult::Conflicting;
                }
                break;
        }
    }
    return apply();
}

TypeRequestResult RequestType(const TargetMonitor& target, SimulationType type,
                              CSettingStandard& store, CParameter& parameter, int32_t degree)
{
    if (GetModelRow(target.row) == nullptr) {
        return TypeRequestResult::UnknownRow;
    }
    static constexpr TypeRequestStep kOrder[] = {
        TypeRequestStep::ShortLock,
        TypeRequestStep::NoConflict,
        TypeRequestStep::Guard,
        TypeRequestStep::Ready,
    };
    return RunTypeRequest(target, kOrder, {},
                          [&] { return LoadAndApply(target, type, store, parameter, degree); });
}
