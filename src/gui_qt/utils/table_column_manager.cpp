/*
 * Divides a table's width among its columns and stores the header state in the settings. Header
 * signals report changes made by the user, while an event filter on the table reports its new
 * size; both paths resize sections under SignalBlock, so the code's own changes do not come back
 * as drags. The last width is the base for the next proportional scaling and is updated after each
 * handled change. A single-shot timer gathers the changes into one write.
 */
#include "gui_qt/utils/table_column_manager.h"

#include "gui_qt/utils/settings.h"

#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVector>

namespace tarvalo::gui {

namespace {
// Blocks the header's signals for a scope, so our own resizing is not taken for a user drag.
// The view learns of section sizes through those signals, so it is told to lay
// itself out again afterwards.
class SignalBlock {
public:
    // Remembers whether signals were already blocked, so the destructor restores that state
    // instead of always unblocking.
    SignalBlock(QHeaderView *header, QTableView *table)
        : header_(header), table_(table), was_(header->blockSignals(true)) {}
    ~SignalBlock() {
        header_->blockSignals(was_);
        // updateGeometries is a protected slot of the view, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(table_, "updateGeometries");
        table_->viewport()->update();
    }

private:
    QHeaderView *header_;
    QTableView *table_;
    bool was_;
};
}  // namespace

// The stored state is restored before the header signals are connected; otherwise restoring would
// count as a user change, end fresh mode and start a save.
TableColumnManager::TableColumnManager(QTableView *table, const QString &settings_key)
    : QObject(table), _table(table), _header(table->horizontalHeader()), _settings_key(settings_key) {
    _header->setSectionResizeMode(QHeaderView::Interactive);
    _fresh_mode = false;
    restore_state();
    _table->installEventFilter(this);
    _last_width = visible_width();
    if (_last_width == 0) _last_width = _table->viewport()->width();

    _save_timer.setSingleShot(true);
    _save_timer.setInterval(kSaveDelayMs);
    connect(&_save_timer, &QTimer::timeout, this, &TableColumnManager::_do_save);
    connect(_header, &QHeaderView::sectionResized, this, &TableColumnManager::on_section_resized);
    connect(_header, &QHeaderView::sectionMoved, this, &TableColumnManager::trigger_save);
}

void TableColumnManager::restore_state() {
    const QByteArray state = app_settings().value(_settings_key + QStringLiteral("_state")).toByteArray();
    // A blob Qt refuses counts as nothing stored: Qt keeps the current
    // columns and the table is split evenly until the user changes it.
    _fresh_mode = state.isEmpty() || !_header->restoreState(state);
}

void TableColumnManager::_do_save() {
    app_settings().setValue(_settings_key + QStringLiteral("_state"), _header->saveState());
}

void TableColumnManager::trigger_save() {
    if (_header->signalsBlocked()) return;
    _fresh_mode = false;
    // Starting a running timer restarts it, so several changes in quick succession lead to one
    // write, a second after the last.
    _save_timer.start();
}

// Columns of these two modes keep their width: they are left out of the sharing and cannot give
// way to a dragged neighbour.
bool TableColumnManager::is_fixed(int logical) const {
    const auto mode = _header->sectionResizeMode(logical);
    return mode == QHeaderView::Fixed || mode == QHeaderView::ResizeToContents;
}

int TableColumnManager::visible_width() const {
    int total = 0;
    for (int i = 0; i < _header->count(); ++i) {
        if (!_header->isSectionHidden(i)) total += _header->sectionSize(i);
    }
    return total;
}

void TableColumnManager::on_section_resized(int logicalIndex, int oldSize, int newSize) {
    if (_header->signalsBlocked()) return;
    _fresh_mode = false;
    _save_timer.start();
    const int delta = newSize - oldSize;
    if (delta == 0) return;
    // Hiding or showing a column reaches us as a resize to or from 0; that is
    // no drag, and taking it for one would squeeze the neighbour.
    if (_header->isSectionHidden(logicalIndex) || oldSize == 0) {
        // The visible total has changed, so later scaling must start from it.
        _last_width = visible_width();
        return;
    }

    int neighbour = -1;
    // Walks in visual order, because moved columns no longer sit in the order of their logical
    // indexes, and skips hidden ones.
    for (int v = _header->visualIndex(logicalIndex) + 1; v < _header->count(); ++v) {
        const int li = _header->logicalIndex(v);
        if (!_header->isSectionHidden(li)) {
            neighbour = li;
            break;
        }
    }

    {
        SignalBlock block(_header, _table);
        if (neighbour >= 0 && !is_fixed(neighbour)) {
            const int wanted = _header->sectionSize(neighbour) - delta;
            // The neighbour stops at the minimum and the dragged column gives back the shortfall.
            // With widths 100 and 40, dragging the first to 120 wants 20 for the second; it gets
            // 30 and the first ends at 110, so the total stays 140.
            if (wanted < kMinColumnWidth) {
                _header->resizeSection(neighbour, kMinColumnWidth);
                _header->resizeSection(logicalIndex, newSize - (kMinColumnWidth - wanted));
            } else {
                _header->resizeSection(neighbour, wanted);
            }
        } else {
            // The last visible column, or a neighbour that keeps its width: the drag is undone.
            _header->resizeSection(logicalIndex, oldSize);
        }
    }
    _last_width = visible_width();
}

bool TableColumnManager::eventFilter(QObject *obj, QEvent *event) {
    if (obj == _table && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // The event carries the outer size of the table, so both frame edges and a visible scroll
        // bar are taken off to get the room for columns.
        int width = resize->size().width() - 2 * _table->frameWidth();
        if (_table->verticalScrollBar()->isVisible()) width -= _table->verticalScrollBar()->width();
        if (width > 0) redistribute(width);
    }
    return QObject::eventFilter(obj, event);
}

void TableColumnManager::redistribute(int new_width) {
    int fixed_total = 0;
    QVector<int> resizable;
    for (int i = 0; i < _header->count(); ++i) {
        if (_header->isSectionHidden(i)) continue;
        if (is_fixed(i)) {
            fixed_total += _header->sectionSize(i);
        } else {
            resizable << i;
        }
    }
    const int available = std::max(0, new_width - fixed_total);

    if (_fresh_mode && available > 0) {
        if (!resizable.isEmpty()) {
            SignalBlock block(_header, _table);
            // Whole-pixel shares leave a remainder that the last column takes: 500 over three
            // columns gives 166, 166 and 168. In a very narrow table the minimum wins and the
            // columns together exceed the available width.
            const int each = std::max(kMinColumnWidth, available / static_cast<int>(resizable.size()));
            int given = 0;
            for (int k = 0; k + 1 < resizable.size(); ++k) {
                _header->resizeSection(resizable[k], each);
                given += each;
            }
            _header->resizeSection(resizable.last(), std::max(kMinColumnWidth, available - given));
        }
        _last_width = new_width;
        return;
    }

    // Differences of up to 2 pixels are ignored without updating the last width, so small steps
    // add up until they count.
    if (_last_width <= 0 || std::abs(new_width - _last_width) <= 2) return;
    const int old_available = std::max(1, _last_width - fixed_total);
    if (available > 0 && !resizable.isEmpty()) {
        // Only the width left beside the fixed columns is scaled. Going from 400 to 600 with 100
        // fixed, the ratio is 500/300, so columns of 100 and 200 become 166 and 334, the last
        // again absorbing the rounding.
        const double ratio = static_cast<double>(available) / old_available;
        SignalBlock block(_header, _table);
        int given = 0;
        for (int k = 0; k + 1 < resizable.size(); ++k) {
            const int w = std::max(kMinColumnWidth, static_cast<int>(_header->sectionSize(resizable[k]) * ratio));
            _header->resizeSection(resizable[k], w);
            given += w;
        }
        _header->resizeSection(resizable.last(), std::max(kMinColumnWidth, available - given));
    }
    _last_width = new_width;
}

}  // namespace tarvalo::gui
