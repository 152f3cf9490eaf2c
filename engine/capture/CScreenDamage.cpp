#include "capture/CScreenDamage.h"

#include <cstdlib>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace rtmpcastrel {

namespace {

template <typename Reply> bool Replied(Reply* reply) {
    const bool ok = reply != nullptr;
    free(reply);
    return ok;
}

} // namespace

bool CScreenDamage::Open(xcb_connection_t* connection, uint32_t drawable) {
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!damage || !damage->present || !fixes || !fixes->present) {
        return false;
    }
    // Both must be told the version this client speaks before their requests are accepted.
    if (!Replied(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, 2, 0), nullptr)) ||
        !Replied(xcb_damage_query_version_reply(
            connection, xcb_damage_query_version(connection, 1, 1), nullptr))) {
        return false;
    }
    const uint32_t region = xcb_generate_id(connection);
    const uint32_t tracker = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, region, 0, nullptr);
    // One event when the damage goes from none to some: Collect asks for the region itself.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_damage_create_checked(connection, tracker, drawable,
                                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
    if (error) {
        free(error);
        xcb_xfixes_destroy_region(connection, region);
        return false;
    }
    m_connection = connection;
    m_damage = tracker;
    m_region = region;
    return true;
}

void CScreenDamage::Close() {
    if (m_connection) {
        // A window's tracker goes with its window: destroying it again is a harmless error.
        xcb_damage_destroy(m_connection, m_damage);
        xcb_xfixes_destroy_region(m_connection, m_region);
    }
    m_connection = nullptr;
    m_damage = 0;
    m_region = 0;
}

void CScreenDamage::Collect(CDamageRegion* region) {
    if (!m_connection) {
        region->AddAll();
        return;
    }
    // The notices only say "something changed"; the region below says what.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        free(event);
    }
    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, m_region);
    xcb_xfixes_fetch_region_reply_t* reply = xcb_xfixes_fetch_region_reply(
        m_connection, xcb_xfixes_fetch_region(m_connection, m_region), nullptr);
    if (!reply) {
        region->AddAll();
        return;
    }
    const int count = xcb_xfixes_fetch_region_rectangles_length(reply);
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply);
    if (count > kMaxFetched) {
        region->Add({reply->extents.x, reply->extents.y, reply->extents.width,
                     reply->extents.height});
    } else {
        for (int i = 0; i < count; ++i) {
            region->Add({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
        }
    }
    free(reply);
}

} // namespace rtmpcastrel
