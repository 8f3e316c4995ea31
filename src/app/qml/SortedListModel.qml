import QtQuick 2.15

// A list model that sorts its rows in place by one role.
ListModel {
    id: sortedModel

    property string sortedBy: "name"

    // Quicksort with a random pivot, ascending by the role `sortedBy`
    // (the script's less-than on text, so upper case sorts first). Rows are
    // exchanged by moving them, so views keep their delegates.
    function quick_sort() {
        sortRange(0, count - 1)
    }

    function keyAt(row) {
        return get(row)[sortedBy]
    }

    function swapRows(first, second) {
        if (first === second)
            return
        var low = Math.min(first, second), high = Math.max(first, second)
        move(low, high, 1)
        move(high - 1, low, 1)
    }

    function sortRange(left, right) {
        while (left < right) {
            var pivotRow = left + Math.floor(Math.random() * (right - left + 1))
            swapRows(pivotRow, right)
            var pivot = keyAt(right)
            var store = left
            for (var i = left; i < right; ++i) {
                if (keyAt(i) < pivot) {
                    swapRows(i, store)
                    ++store
                }
            }
            swapRows(store, right)
            // Recurse into the smaller side, loop over the larger one.
            if (store - left < right - store) {
                sortRange(left, store - 1)
                left = store + 1
            } else {
                sortRange(store + 1, right)
                right = store - 1
            }
        }
    }
}
