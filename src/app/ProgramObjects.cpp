#include "app/ProgramObjects.h"

#include "account/VideoParam.h"
#include "config/AppSettings.h"
#include "config/UserSettings.h"
#include "telemetry/LoginRecord.h"
#include "telemetry/PublishRecord.h"

CProgramObjects::EarlyRecords::EarlyRecords() {
    // The settings come first: they name the files folder and the ANSI code page that every
    // record uses.
    AppSettings::Instance();
    // 1. The base64 alphabet is a constant of the text helpers; nothing to create.
    // 2. The room information record with its initial values.
    TheVideoParam();
    // 3. The login and broadcast usage records (their sender and the sampler follow as
    //    members).
    TheLoginRecord();
    ThePublishRecord();
}

CProgramObjects::CProgramObjects() {
    // 3. The usage records and the system metrics sampler (its thread starts at once) are
    //    members, created after m_earlyRecords in that order.
    SetTheUsageReporter(&m_usageReporter);
    SetTheSystemMonitor(&m_systemMonitor);
    // 4. The user settings with their defaults, recording folder and resolution lists (this
    //    asks the display for the desktop size).
    TheUserSettings();
    // 5. The windows' notification maps belong to their window classes.
}

CProgramObjects::~CProgramObjects() {
    // At exit user_config.xml is saved once more; the sampler and the usage record sender
    // (members declared in creation order) are stopped after this body, sampler first.
    TheUserSettings().SaveSettings(UserConfigPath());
    SetTheSystemMonitor(nullptr);
    SetTheUsageReporter(nullptr);
}
