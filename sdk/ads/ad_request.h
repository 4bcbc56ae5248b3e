#pragma once
// An ad request: what the game tells the ads service about the ad it wants (targeting keywords)
// and which devices must only ever receive test ads. Built once per load with the Builder.

#include <string>
#include <utility>
#include <vector>

namespace vorx::ads {

class AdRequest {
public:
    class Builder;

    /// Keywords, in the order they were added.
    const std::vector<std::string>& keywords() const { return m_keywords; }
    /// Test device identifiers, in the order they were added.
    const std::vector<std::string>& testDevices() const { return m_testDevices; }

private:
    std::vector<std::string> m_keywords;
    std::vector<std::string> m_testDevices;
};

class AdRequest::Builder {
public:
    /// Adds a targeting keyword; keywords keep the order they were added in.
    Builder& AddKeyword(std::string keyword) {
        m_request.m_keywords.push_back(std::move(keyword));
        return *this;
    }
    /// Adds the identifier of a device that receives test ads only.
    Builder& AddTestDevice(std::string deviceId) {
        m_request.m_testDevices.push_back(std::move(deviceId));
        return *this;
    }
    /// The request with everything added so far.
    AdRequest Build() const { return m_request; }

private:
    AdRequest m_request;
};

}  // namespace vorx::ads
