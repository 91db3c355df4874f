#include "app/Geometry.h"

QRect LampIndicatorRect(int n) {
    const int byte = (n - 1) / 8 + 1;
    const int bit = (n - 1) % 8;
    return {288 + 16 * bit, 192 - 24 * (byte - 1), 14, 16};
}

QRect ChannelIndicatorRect(int k) {
    return {288 + 9 * (k - 1), 47, 6, 6};
}

QRect SimulatorCircleRect(int k, int top) {
    return {13 * (k - 1) + 10 * ((k - 1) / 8), top, 10, 10};
}

QRect DisplayElementRect(int i) {
    if (i < 48) {
        const int x0 = 175 + 65 * (i / 8);
        switch (i % 8) {
            case 0:
                return {x0 + 10, 65, 30, 5};  // top bar
            case 1:
                return {x0 + 45, 65, 5, 45};  // upper right
            case 2:
                return {x0 + 45, 120, 5, 45};  // lower right
            case 3:
                return {x0 + 10, 160, 30, 5};  // bottom bar
            case 4:
                return {x0, 120, 5, 45};  // lower left
            case 5:
                return {x0, 65, 5, 45};  // upper left
            case 6:
                return {x0 + 10, 113, 30, 5};  // middle bar
            default:
                return {x0 + 55, 160, 5, 5};  // decimal point
        }
    }
    if (i < 80) return {160 + 13 * (i - 48), 45, 10, 10};
    if (i < 88) return {563, 60 + 15 * (i - 80), 10, 10};
    if (i < 120) return {160 + 13 * (119 - i), 180, 10, 10};
    return {160, 60 + 15 * (127 - i), 10, 10};
}
