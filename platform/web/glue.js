// The page's side of the web backend (web.cpp, main.cpp): it queues the
// canvas's pointer, wheel and focus events as they come, runs the frames
// and puts the memory frame on the canvas, hides the system pointer and
// reads the clock. What an
// event means for the buttons is decided in webinput.cpp.
mergeInto(LibraryManager.library, {
  $web: {canvas: null, context: null, queue: [], size: 512, wait: 0, drawing: false,
         fit: 0, pick: false, picking: null, draw: null, cells: null, over: null,

    // A canvas's pixels cost more to set up than a frame costs to draw, the
    // first time they are drawn on. The field's canvas and the layers its
    // frames are drawn from (webloop) are set up once this script has run
    // and asked for the program, while the program is still on its way:
    // the first frame then only draws. The field stays black, as it is
    // until the first frame.
    prepare: function () {
      web.canvas = document.getElementById('field');
      var n = web.target();
      if (web.canvas.width != n) web.canvas.width = web.canvas.height = n;
      web.context = web.canvas.getContext('2d', {alpha: false});
      web.context.fillRect(0, 0, 1, 1);
      web.cells = web.layer(web.size / 8, false);
      web.over = web.layer(web.size, true);
    },

    // The field canvas's side in device pixels (webloop).
    target: function () {
      var k = Math.round(devicePixelRatio);
      if (k < 1 || Math.abs(devicePixelRatio - k) > 0.001) k = 1;
      return web.fit || web.size * k;
    },

    // A canvas of the page's own, width pixels square, whose pixels are
    // set up.
    layer: function (width, alpha) {
      var c = document.createElement('canvas');
      c.width = c.height = width;
      var g = c.getContext('2d', {alpha: alpha});
      g.putImageData(new ImageData(1, 1), 0, 0);
      return g;
    },
  },
  $web__postset: 'queueMicrotask(web.prepare);',

  // The page's controls (index.html's #controls) choose a palette type,
  // switch on picking for the next press on the field, show the selected
  // type and start a new field. The field is sized to the window.
  $controls__deps: ['$web'],
  $controls: {
    names: ['empty', 'wall', 'sand', 'water', 'oil', 'salt', 'plant', 'fire',
            'salt water', 'glass', 'steam', 'flame'],
    coarse: null,
    shown: -1,

    start: function () {
      controls.coarse = matchMedia('(pointer: coarse) and (hover: none)');
      var radios = controls.radios = document.querySelectorAll('#controls [role=radio]');
      radios.forEach(function (b) {
        controls.control(b, function () { controls.choose(b); });
      });
      controls.control(document.getElementById('pick'), function () { controls.setpick(!web.pick); });
      controls.control(document.getElementById('new'), controls.renew);
      var nav = document.getElementById('controls');
      // Where each pointer's press began, and when: a control acts only on
      // the release of a press that began on it. The page's own listeners
      // run after the controls' on the way up.
      var last = {};
      document.addEventListener('pointerdown', function (e) {
        last = controls.presses[e.pointerId] = {
          on: e.target.closest ? e.target.closest('#controls button') : null, at: e.timeStamp, again: false};
      });
      // The second press of a double-click is part of the first: its mouse
      // event follows its pointer event at once.
      document.addEventListener('mousedown', function (e) { if (e.detail > 1) last.again = true; });
      ['pointerup', 'pointercancel'].forEach(function (type) {
        document.addEventListener(type, function (e) { delete controls.presses[e.pointerId]; });
      });
      nav.addEventListener('keydown', function (e) {
        // A held key is one press: its repeats click nothing.
        if (e.repeat && (e.key == 'Enter' || e.key == ' ')) return e.preventDefault();
        var step = {ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1}[e.key];
        var at = [].indexOf.call(radios, e.target);
        if (!step || at < 0) return;
        // The types are one stop for the keys: the arrows move the choice
        // round the group, as in any group of radio buttons.
        e.preventDefault();
        var b = radios[(at + step + radios.length) % radios.length];
        b.focus();
        controls.choose(b);
      });
      // No callout or menu on a long press anywhere on the page.
      nav.addEventListener('contextmenu', function (e) { e.preventDefault(); });
      // Turned, resized, zoomed, or a mouse plugged in: fitted again.
      addEventListener('resize', controls.fit);
      controls.coarse.addEventListener('change', controls.fit);
      controls.fit();
    },

    presses: {},

    // A control acts when the pointer whose press began on it lifts over
    // it, also a second finger while the first paints (which makes no
    // click), or on a click from the keys or a screen reader (a click of no
    // pointer). The act is told when its press began, and whether it was
    // the second press of a double-click.
    control: function (element, act) {
      element.addEventListener('pointerup', function (e) {
        var p = controls.presses[e.pointerId], r = element.getBoundingClientRect();
        if (e.button != 0 || !p || p.on !== element) return;
        if (e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom) return;
        act(p.at, p.again);
      });
      element.addEventListener('click', function (e) { if (e.detail == 0) act(e.timeStamp, false); });
    },

    // A type chosen is a type to paint with; its radio button is the
    // group's stop for the keys at once, checked once the program says so.
    choose: function (b) {
      controls.setpick(false);
      controls.radios.forEach(function (r) { r.tabIndex = r === b ? 0 : -1; });
      web.queue.push([4, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, +b.dataset.type]);
    },

    // A new field is the program started afresh, as on the desktop by
    // closing and starting it: the page loaded again. "clear?" asks for a
    // second, deliberate press: one that begins after the question has
    // been shown for half a second (not the second half of a double-click
    // or a held key's repeat) and within four seconds; a stray press loses
    // nothing.
    armed: 0,
    asked: 0,
    renew: function (at, again) {
      var b = document.getElementById('new');
      if (controls.armed) {
        if (!again && at - controls.asked >= 500) location.reload();
        return;
      }
      controls.asked = performance.now();
      b.setAttribute('aria-pressed', true);
      b.textContent = 'clear?';
      controls.armed = setTimeout(function () {
        controls.armed = 0;
        b.setAttribute('aria-pressed', false);
        b.textContent = 'new';
      }, 4000);
    },

    setpick: function (on) {
      web.pick = on;
      document.getElementById('pick').setAttribute('aria-pressed', on);
    },

    // The field as large as its place allows, each of its cells a square of
    // whole device pixels, placed on whole device pixels: the frame is
    // enlarged into a canvas of exactly that many pixels, with no smoothing
    // (webloop), so no pixel is a blend. The controls are below the field,
    // as wide as it, or beside it on a turned touch screen. The room is
    // measured with the field taking none: a field of the wrong size (the
    // page's 512 px before the first fit, the last window's after a
    // resize) may overflow the page, and where scrollbars take room they
    // would narrow what is measured. Controls as wide as the field may wrap
    // their line of text once more than where they were measured: then the
    // field is fitted again beside them as they are. The field keeps at
    // least 256 page pixels for a mouse, 128 for a finger, to point at; a
    // smaller window scrolls to it.
    fit: function () {
      var main = web.canvas.parentNode, style = web.canvas.style, nav = document.getElementById('controls');
      var root = document.documentElement, pad = getComputedStyle(document.body);
      var beside = controls.coarse.matches && matchMedia('(orientation: landscape)').matches;
      function size(side) {
        main.style.width = main.style.height = side + 'px';
        if (!beside) nav.style.width = side + 'px';
      }
      style.left = style.top = '';
      size(0);
      var w = root.clientWidth - parseFloat(pad.paddingLeft) - parseFloat(pad.paddingRight);
      var h = root.clientHeight - parseFloat(pad.paddingTop) - parseFloat(pad.paddingBottom);
      if (beside) {
        nav.style.width = '';
        w -= nav.offsetWidth + (parseFloat(pad.columnGap) || 0);
      } else {
        nav.style.width = w + 'px';
        h -= nav.offsetHeight + (parseFloat(pad.rowGap) || 0);
      }
      var d = devicePixelRatio, cells = web.size / 8;
      var least = Math.ceil((controls.coarse.matches ? 128 : 256) * d / cells);  // device pixels per cell
      // Engines lay pages out in fractions of a page pixel (a 64th, a 60th):
      // a field whose side or place is none is drawn a fraction of a
      // device pixel off its own pixels, which blurs or doubles some. So
      // both are whole quarters of a page pixel where the scale allows,
      // with cells up to a fifth smaller for it (at 3 device pixels per
      // page pixel, a multiple of 3 per cell).
      function quarter(v) { return Math.abs(v * 4 - Math.round(v * 4)) < 1e-6; }
      function cell(most) {
        for (var k = most; k >= Math.max(least, Math.ceil(most * 0.8)); --k) if (quarter(cells * k / d)) return k;
        return Math.max(least, most);
      }
      var c, tall = nav.offsetHeight;
      for (var tries = 0; tries < 3; ++tries) {
        c = cell(Math.floor(Math.min(w, h) * d / cells + 1e-6));
        size(cells * c / d);
        if (beside || nav.offsetHeight <= tall) break;
        h -= nav.offsetHeight - tall;
        tall = nav.offsetHeight;
      }
      // Placed on whole page pixels that are whole device pixels: engines
      // snap a box at half a page pixel to either side.
      var q = 1;
      while (q < 32 && Math.abs(q * d - Math.round(q * d)) > 1e-6) ++q;
      if (q == 32) q = 1 / d;
      var r = main.getBoundingClientRect();
      style.left = Math.round(r.left / q) * q - r.left + 'px';
      style.top = Math.round(r.top / q) * q - r.top + 'px';
      web.fit = cells * c;
      if (web.draw) web.draw();
    },
  },

  webshow__deps: ['$controls'],
  webshow: function (type, r, g, b) {
    // Told every frame; the page changes only when the type does.
    if (type === controls.shown) return;
    controls.shown = type;
    // The checked type is the group's stop for the keys; with none of
    // its types selected (one picked from the field), the focused or the
    // first one is.
    var radios = controls.radios, stop = null;
    // Only what differs is written: the page as loaded shows the type a
    // new field starts with, and the first frame then restyles nothing.
    radios.forEach(function (b) {
      var on = String(+b.dataset.type == type);
      if (b.getAttribute('aria-checked') != on) b.setAttribute('aria-checked', on);
      if (on == 'true') stop = b;
    });
    if (!stop) stop = [].find.call(radios, function (b) { return b === document.activeElement; }) || radios[0];
    radios.forEach(function (b) {
      var stops = b === stop ? 0 : -1;
      if (b.tabIndex != stops) b.tabIndex = stops;
    });
    var out = document.getElementById('selected'), span = out.querySelector('span');
    var swatch = out.querySelector('i'), name = controls.names[type] || '';
    var colour = 'rgb(' + r + ', ' + g + ', ' + b + ')';  // as the browser gives it back
    if (span.textContent != name) span.textContent = name;
    if (swatch.style.backgroundColor != colour) swatch.style.backgroundColor = colour;
  },

  webstart__deps: ['$web', '$controls'],
  webstart: function () {
    var canvas = web.canvas;
    window.grainpitFrames = 0;

    // Events as webevent's fields (webinput.h). Kinds: 0 pointer, 1 cancel,
    // 2 wheel, 3 focus, 4 choose; tools: 0 mouse, 1 touch, 2 pen.
    var out = false;  // the last position queued lies outside the field
    var tools = {touch: 1, pen: 2};
    var tapped = 0;  // the frame that sees a finger's or a pen's last touch down
    // The finger that paints: the first one that lands on the field,
    // whatever other fingers rest on the margin or the controls (the
    // browser's primary pointer is the first finger down anywhere). Where
    // it lands is where its middle is: a browser gives the field a broad
    // finger that lands beside it and only touches it, as a thumb resting
    // on the margin does.
    var finger = null;
    function primary(e) {
      if (e.pointerType != 'touch') return e.isPrimary;
      if (e.type == 'pointerdown' && finger === null) {
        var r = canvas.getBoundingClientRect();
        if (e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top && e.clientY < r.bottom) {
          finger = e.pointerId;
        }
      }
      return e.pointerId === finger;
    }
    function queue(kind, e, edge) {
      var r = canvas.getBoundingClientRect();
      var n = web.size, x = (e.clientX - r.left) * n / r.width, y = (e.clientY - r.top) * n / r.height;
      if (edge) {
        x = Math.min(Math.max(x, 0), n - 1);
        y = Math.min(Math.max(y, 0), n - 1);
      }
      web.queue.push([kind, x, y, e.button, e.buttons, tools[e.pointerType] || 0, primary(e) ? 1 : 0,
                      e.pointerId === web.picking ? 1 : 0, 0, 0, 0, -1]);
      out = x < 0 || y < 0 || x >= n || y >= n;
    }
    function pointer(kind) {
      return function (e) {
        // While a button is held the canvas keeps the pointer, so a drag
        // that leaves it goes on reporting positions, as on the desktop.
        if (e.type == 'pointerdown') canvas.setPointerCapture(e.pointerId);
        // The pointer that comes down while picking is on picks, to its
        // end; then picking is off again.
        if (e.type == 'pointerdown' && web.pick && primary(e) && web.picking === null) web.picking = e.pointerId;
        queue(kind, e, false);
        // A finger's or a pen's tap is shorter than a frame when it is
        // quick: its end waits for a frame that saw it down, so that it
        // paints or picks. Events come while Flip sleeps, before it
        // presents: the down is seen after the next present, the end after
        // the one after. A mouse's click in one frame leaves no trace, as
        // on the desktop.
        if (e.pointerType != 'mouse') {
          if (e.type == 'pointerdown') tapped = window.grainpitFrames + 2;
          else if (e.type == 'pointerup' || kind == 1) web.queue[web.queue.length - 1].after = tapped;
        }
        var end = e.type == 'pointerup' || kind == 1;
        if (end && e.pointerId === web.picking) {
          web.picking = null;
          controls.setpick(false);
        }
        // The drawn pointer leaves with the finger, as with a mouse that
        // leaves: off the field, a frame after the lift, which the frame
        // of the lift (a pick's) sees where it was.
        if (end && e.pointerId === finger) {
          finger = null;
          var off = [0, -web.size, -web.size, -1, 0, 1, 1, 0, 0, 0, 0, -1];
          off.after = Math.max(tapped, window.grainpitFrames + 1) + 1;
          web.queue.push(off);
        }
      };
    }
    ['pointerdown', 'pointermove', 'pointerup'].forEach(function (type) {
      canvas.addEventListener(type, pointer(0));
    });
    canvas.addEventListener('pointercancel', pointer(1));
    // A pointer that leaves the field is last seen on its edge, as the
    // desktop's window reports it, also after a click; but one released
    // outside after a drag stays where it was released, as there (the leave
    // comes after the capture is lost).
    var released = false;
    canvas.addEventListener('lostpointercapture', function () { released = out; });
    canvas.addEventListener('pointermove', function () { released = false; });
    canvas.addEventListener('pointerleave', function (e) {
      if (!released) queue(0, e, true);
      released = false;
    });
    canvas.addEventListener('wheel', function (e) {
      // Ctrl with the wheel, or a touchpad's pinch, zooms the page: a
      // shortcut of the browser's, like its keys.
      if (e.ctrlKey) return;
      e.preventDefault();  // counted, never scrolls the page
      var rotation = 'wheelDeltaY' in e ? e.wheelDeltaY : NaN;
      web.queue.push([2, 0, 0, -1, 0, 0, 1, 0, rotation, e.deltaY, e.deltaMode, -1]);
    }, {passive: false});
    // A page hidden and shown again counts as a change of focus too: a
    // headless Firefox switches tabs without any blur.
    function focus() { web.queue.push([3, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -1]); }
    window.addEventListener('blur', focus);
    window.addEventListener('focus', focus);
    document.addEventListener('visibilitychange', focus);

    // No context menu, auto-scroll, paste, selection or dragging over the
    // field: its buttons are the program's.
    ['contextmenu', 'mousedown', 'auxclick', 'dragstart', 'selectstart'].forEach(function (type) {
      canvas.addEventListener(type, function (e) { e.preventDefault(); });
    });
    controls.start();
  },

  webopen__deps: ['$web'],
  webopen: function (title, width, height) {
    title = UTF8ToString(title);
    if (document.title != title) document.title = title;
    // The field's pixels, whatever the canvas holds: the canvas is sized
    // as it is drawn (webloop), not here, since a canvas given a size,
    // even its own, drops its pixels.
    web.size = width;
  },

  webcursor__deps: ['$web'],
  webcursor: function (visible) {
    web.canvas.style.cursor = visible ? '' : 'none';
  },

  // The loop, run by the browser: each frame runs and its Flip says how
  // long to sleep; when the sleep ends the frame is presented and the next
  // one runs. The first is presented without its sleep.
  //
  // Presenting copies the frame's two layers into images of the page's own:
  // the cells, one pixel each, and the overlay's bands of lit blocks. The
  // canvas is drawn from them at the browser's next animation frame, when
  // the browser shows the canvas anyway (the first frame at once, so that
  // the next rendering update shows it): the cells enlarged with no
  // smoothing, the overlay's pixels over them. WebKit's web process
  // corrupted its heap within a minute of play when the canvas was given
  // the program's memory itself, or was drawn on from the program's timer
  // (docs/browsers.md).
  //
  // The canvas holds a device pixel per screen pixel, the number that fit
  // gave the field, a whole number for each cell: WebKit enlarges a canvas
  // by its own compositor, which smooths it whatever the page's
  // image-rendering says. Before the first fit, it holds the field's
  // pixels at the screen's whole scale.
  webloop__deps: ['$web', 'webframe'],
  webloop: function (cells, overlay, overlaid, size, side) {
    var block = size / side;
    var cellImage = new ImageData(side, side), overImage = new ImageData(size, size);
    var cellWords = new Uint32Array(cellImage.data.buffer), overWords = new Uint32Array(overImage.data.buffer);
    function layer(kept, width, alpha) {  // the one set up as the page loaded, if it fits
      return kept.canvas.width == width ? kept : web.layer(width, alpha);
    }
    var cellLayer = layer(web.cells, side, false), overLayer = layer(web.over, size, true);
    // The overlay's spans of lit blocks as [x, y, w, h]: this frame's, and
    // those on its canvas now.
    var spans = [], shown = [];
    // The canvas keeps its pixels between draws, so a frame like the one
    // drawn last is not drawn again: a still field costs the browser no
    // drawing. It is stale before its first draw and after the browser
    // dropped its pixels.
    var stale = true;
    web.canvas.addEventListener('contextrestored', function () { stale = true; web.draw(); });
    var target = web.target;
    var first = true;
    function draw() {
      web.drawing = stale = false;
      var n = target();
      if (web.canvas.width != n) web.canvas.width = web.canvas.height = n;
      cellLayer.putImageData(cellImage, 0, 0);
      web.context.imageSmoothingEnabled = false;  // a resized canvas forgets it
      web.context.drawImage(cellLayer.canvas, 0, 0, n, n);
      shown.forEach(function (r) { overLayer.clearRect(r[0], r[1], r[2], r[3]); });
      spans.forEach(function (r) { overLayer.putImageData(overImage, 0, 0, r[0], r[1], r[2], r[3]); });
      shown = spans;
      // A span's edges lie on cells' edges, whole device pixels at any n.
      var f = n / size;
      shown.forEach(function (r) {
        web.context.drawImage(overLayer.canvas, r[0], r[1], r[2], r[3], r[0] * f, r[1] * f, r[2] * f, r[3] * f);
      });
      // What the page does once it shows the field (index.html: its worker
      // and its app's files) waits for the task after the rendering update
      // that shows it.
      if (first && Module.shown) requestAnimationFrame(function () { setTimeout(Module.shown, 0); });
      first = false;
    }
    web.draw = function () {
      if (!web.drawing) requestAnimationFrame(draw);
      web.drawing = true;
    };
    // Copies the words of the program's memory from `at` that differ from
    // the image's from `to`; whether any did.
    function update(at, image, to, count) {
      for (var i = 0; i < count; ++i) {
        if (HEAPU32[at + i] != image[to + i]) {
          image.set(HEAPU32.subarray(at + i, at + count), to + i);
          return true;
        }
      }
      return false;
    }
    // The frame into the images, each band's blocks from its first lit one
    // to its last (the blocks between hold only transparent pixels);
    // whether it differs from the frame they held.
    function copy() {
      var changed = update(cells >> 2, cellWords, 0, side * side);
      var last = spans;
      spans = [];
      for (var by = 0; by < side; ++by) {
        var lo = HEAPU32[(overlaid >> 2) + 2 * by], hi = HEAPU32[(overlaid >> 2) + 2 * by + 1];
        if (!lo && !hi) continue;
        var first = lo ? 31 - Math.clz32(lo & -lo) : 63 - Math.clz32(hi & -hi);
        var end = (hi ? 64 - Math.clz32(hi) : 32 - Math.clz32(lo)) * block;
        for (var y = by * block; y < (by + 1) * block; ++y) {
          var row = y * size + first * block;
          if (update((overlay >> 2) + row, overWords, row, end - first * block)) changed = true;
        }
        var r = [first * block, by * block, end - first * block, block], was = last[spans.length];
        if (!was || was[0] != r[0] || was[1] != r[1] || was[2] != r[2]) changed = true;
        spans.push(r);
      }
      return changed || spans.length != last.length;
    }
    function show() {
      if (copy() || stale || web.canvas.width != target()) web.draw();
      ++window.grainpitFrames;
    }
    function run() {
      if (!_webframe()) setTimeout(next, web.wait);
    }
    function next() {
      show();
      run();
    }
    // The first frame runs and is drawn in the task that started the
    // program, as soon as it is made; the next one runs when the first
    // one's sleep ends, and is shown at its own deadline, drawn at the
    // browser's next animation frame, as every frame after it.
    if (!_webframe()) {
      copy();
      draw();
      ++window.grainpitFrames;
      setTimeout(run, web.wait);
    }
  },

  // Flip: how long the browser sleeps before it shows this frame.
  webflip__deps: ['$web'],
  webflip: function (wait) {
    web.wait = wait;
  },

  webclock: function () {
    return performance.timeOrigin + performance.now();
  },

  webnext__deps: ['$web'],
  webnext: function (out) {
    if (!web.queue.length || web.queue[0].after > window.grainpitFrames) return 0;
    var e = web.queue.shift();
    for (var k = 0; k < e.length; k++) HEAPF64[(out >> 3) + k] = e[k];
    return 1;
  },
});
