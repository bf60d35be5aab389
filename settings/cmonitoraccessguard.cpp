/*
 * Construction may wait in CMutexLock; destruction gives the mutex back.
 */
#include "settings/cmonitoraccessguard.h"

CMonitorAccessGuard::CMonitorAccessGuard() : m_lock(std::make_unique<CMutexLock>()) {}

CMonitorAccessGuard::~CMonitorAccessGuard() = default;
