import QtQuick 2.15
import QtTest 1.15
import Lumacast.Items 1.0

// The annotation layer as the scene graph draws it: pen and eraser bands
// read back with grabToImage, in the picture shown at twice its size.
TestCase {
    id: testCase
    name: "Annotation"
    when: windowShown
    width: 420
    height: 220

    Annotation {
        id: annotation
        x: 10
        y: 10
        width: 400
        height: 200
        penColor: "#ff0000"
    }


    function init() {
        // A 200 x 100 white picture shown at 400 x 200.
        annotation.source = imageProbe.makeImageFile(200, 100, "#ffffff")
        annotation.drawType = Annotation.PEN
        annotation.enabled = true
        compare(annotation.sourceSize, Qt.size(200, 100))
        compare(annotation.paintedWidth, 400)
        compare(annotation.paintedHeight, 200)
    }

    function grab() {
        // The result object goes away after the callback: keep its picture.
        var holder = { "image": null }
        verify(annotation.grabToImage(function(result) { holder.image = result.image }))
        tryVerify(function() { return holder.image !== null }, 5000, "grabbed")
        return holder.image
    }

    // A stroke across the item at y (item space); the moves rise and fall
    // by a pixel so that no step is flat.
    function stroke(y, release) {
        annotation.mousePressEvent(40, y)
        for (var x = 60; x <= 360; x += 20)
            annotation.mouseMoveEvent(x, y + (x / 20) % 2)
        if (release)
            annotation.mouseReleaseEvent(360, y)
    }

    function test_pen_band_data() {
        // Item rows around a stroke at y = 100 (picture row 50): the pen is 20
        // picture pixels, so 40 item pixels wide, drawn on release.
        return [
            { tag: "centre", y: 100, red: true },
            { tag: "inside the band", y: 84, red: true },
            { tag: "above the band", y: 70, red: false },
            { tag: "below the band", y: 130, red: false }
        ]
    }
    function test_pen_band(data) {
        stroke(100, false)
        var before = grab()
        // While the stroke is drawn the item shows it, but the layer is still empty.
        compare(imageProbe.layerAlpha(annotation, 100, 50), 0)
        annotation.mouseReleaseEvent(360, 100)
        compare(imageProbe.layerAlpha(annotation, 100, 50), 255)
        var image = grab()
        var colour = imageProbe.pixel(image, 200, data.y)
        if (data.red) {
            verify(colour.r > 0.9 && colour.g < 0.1 && colour.b < 0.1, "red at " + data.y + ": " + colour)
        } else {
            verify(colour.r > 0.9 && colour.g > 0.9 && colour.b > 0.9, "white at " + data.y + ": " + colour)
        }
        // The merged picture has the band in picture pixels.
        var merged = annotation.image
        compare(imageProbe.width(merged), 200)
        compare(imageProbe.pixel(merged, 100, data.y / 2).g < 0.1, data.red)
    }

    function test_eraser_band_data() {
        return [
            { tag: "centre", y: 100, erased: true },
            { tag: "inside the wider band", y: 68, erased: true },
            { tag: "outside", y: 50, erased: false }
        ]
    }
    function test_eraser_band(data) {
        // Cover the middle with pen strokes, then erase across it.
        for (var y = 30; y <= 170; y += 12)
            stroke(y, true)
        compare(imageProbe.layerAlpha(annotation, 100, data.y / 2), 255)
        annotation.drawType = Annotation.ERASER
        stroke(100, false)
        // The eraser works while it is drawn: 40 picture pixels, 80 item pixels.
        var image = grab()
        var colour = imageProbe.pixel(image, 200, data.y)
        compare(colour.g > 0.9, data.erased, "at " + data.y + ": " + colour)
        compare(imageProbe.layerAlpha(annotation, 100, data.y / 2), data.erased ? 0 : 255)
        annotation.mouseReleaseEvent(360, 100)
    }

    function test_outside_the_picture_nothing_is_drawn() {
        annotation.source = imageProbe.makeImageFile(100, 100, "#ffffff")
        // Shown 200 x 200, centred: columns 100..300 of the item.
        compare(annotation.paintedWidth, 200)
        annotation.mousePressEvent(30, 100)
        annotation.mouseMoveEvent(150, 120)
        annotation.mouseReleaseEvent(200, 140)
        var image = grab()
        var colour = imageProbe.pixel(image, 200, 120)
        verify(colour.g > 0.9, "still white: " + colour)
        compare(imageProbe.pixel(image, 50, 100).a, 0)
    }

    function test_crop_has_the_drawing() {
        stroke(20, true)
        // The stroke runs along picture row 10 from column 20 on.
        var crop = annotation.getCropImage(Qt.rect(20, 5, 10, 10))
        compare(imageProbe.width(crop), 10)
        compare(imageProbe.height(crop), 10)
        var colour = imageProbe.pixel(crop, 5, 5)
        verify(colour.r > 0.9 && colour.g < 0.1, "red in the crop: " + colour)
    }

    function test_disabled_item_draws_nothing() {
        annotation.enabled = false
        stroke(100, true)
        compare(imageProbe.layerAlpha(annotation, 100, 50), 0)
    }
}
