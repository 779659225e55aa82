#pragma once
// A screen reads its data when it is built, so one made on its own is ready at
// once. The main window builds a screen when it is first shown (or asked for):
// while a DeferredLoads lives, the screens that read again whenever they are
// shown leave their first read to their first showing, so it happens once.
namespace tarvalo::gui {

class DeferredLoads {
public:
    DeferredLoads();
    ~DeferredLoads();
    DeferredLoads(const DeferredLoads &) = delete;
    DeferredLoads &operator=(const DeferredLoads &) = delete;

    // Whether a screen being built now should leave its read to its showing.
    static bool active();
};

}  // namespace tarvalo::gui
