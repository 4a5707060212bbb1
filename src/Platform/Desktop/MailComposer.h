#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmox {

// A message for the user's mail program to open, ready to send.
struct MailDraft {
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> attachments;

    bool operator==(const MailDraft&) const = default;
};

// The system's compose-e-mail service. Main thread only.
class MailComposer {
public:
    virtual ~MailComposer() = default;

    // Whether the service exists and can take this draft.
    virtual bool canCompose(const MailDraft& draft) const = 0;
    // Hands the draft over; true when the mail program took it.
    virtual bool compose(const MailDraft& draft) = 0;
};

}  // namespace pelmox
