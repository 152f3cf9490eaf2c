#pragma once

// The certificate authorities a TLS publication trusts, as the one file the TLS layer takes:
// the system's store followed by the deployment's CA file, in a private temporary file
// (0600) that goes with this object. Without a CA file there is no bundle and the TLS layer
// uses the system's store by itself.

#include <string>

namespace rtmpcastrel {

class CTrustBundle {
public:
    explicit CTrustBundle(const std::string& caFile);
    ~CTrustBundle();
    CTrustBundle(const CTrustBundle&) = delete;
    CTrustBundle& operator=(const CTrustBundle&) = delete;

    // The file to give the TLS layer: "" for the system's store alone. A CA file that cannot
    // be read is passed on as it is, so that the connection fails rather than trusting less
    // or more than was asked.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_owned = false;
};

} // namespace rtmpcastrel
