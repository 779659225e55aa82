#pragma once
// What a KSeF workflow tells the user: the kind of message box, its title and
// text. The workflows live in tarvalo_core; the screens and the command line
// only show what they return.
#include <QString>
#include <stdexcept>

namespace tarvalo::ksef {

struct FlowNotice {
    enum class Box { Information, Warning, Critical };
    Box box = Box::Information;
    QString title;
    QString text;
};

// A workflow step refused: nothing was sent or stored; the notice says why.
class FlowRefusal : public std::runtime_error {
public:
    explicit FlowRefusal(FlowNotice notice) : std::runtime_error(notice.text.toStdString()), notice_(std::move(notice)) {}
    const FlowNotice &notice() const { return notice_; }

private:
    FlowNotice notice_;
};

}  // namespace tarvalo::ksef
