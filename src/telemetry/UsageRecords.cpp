#include "telemetry/LoginRecord.h"
#include "telemetry/ProgramVersion.h"
#include "telemetry/PublishRecord.h"

namespace {

// The version is compiled in, so the records carry it from the start.
template <typename Record> Record WithVersion() {
    Record record;
    record.ToolVersion = GetProgramVersion();
    return record;
}

} // namespace

LoginRecord& TheLoginRecord() {
    static LoginRecord record = WithVersion<LoginRecord>();
    return record;
}

PublishRecord& ThePublishRecord() {
    static PublishRecord record = WithVersion<PublishRecord>();
    return record;
}
