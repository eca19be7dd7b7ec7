#pragma once

#include "platform/core/export.h"

#include <QStyledItemDelegate>

namespace platform::ui {

class DBGrid;

// Cell painting and cell editors of a DBGrid: an edit for a field's text, a
// drop-down for a column with a pick list or a lookup field. The grid writes
// the editor's text to the field itself (DBGrid::commitData), so
// setModelData does nothing here.
class VANDRA_EXPORT DBGridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DBGridDelegate(DBGrid *grid);
    ~DBGridDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    // What an editor holds, its column, and whether the user changed it.
    static QString editorText(const QWidget *editor);
    static int editorColumn(const QWidget *editor);
    static bool isModified(const QWidget *editor);
    static void setModified(QWidget *editor, bool modified);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DBGrid *m_grid;
};

} // namespace platform::ui
