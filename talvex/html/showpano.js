/*
 * Talvex 3D viewer: shows a published panorama or its table pictures in a canvas.
 *
 * showPano({element, folder, type, width, height, layers, parts, partLength, length,
 *           position, layer, loop})
 *   The panorama is `length` pixels long; each layer L (from 1) lies in the files
 *   folder/img_L_P + type, part P (from 1) holding `partLength` columns, the last one the
 *   rest. The canvas shows `width` columns from `position` on; with `loop` the view wraps
 *   round from the end to the start.
 * showTable({element, folder, type, width, height, pictureHeight, layers})
 *   Layer L is the picture folder/img_L + type, `pictureHeight` rows high, shown in a canvas
 *   `height` rows high.
 *
 * Dragging, the wheel and the arrow keys scroll; the layer buttons, Page Up / Page Down and
 * the digit keys switch layers. Both functions return the viewer, which can also be driven
 * from a script: scrollTo(pos), scrollBy(delta), setLayer(n), position(), layer(),
 * whenReady(callback).
 */
(function (global) {
  'use strict';

  var STYLE =
    '.tv-viewer{display:inline-flex;flex-direction:column;align-items:flex-start;gap:10px;max-width:100%;' +
    'font:14px/1.4 system-ui,sans-serif;color:#d8dade}' +
    '.tv-viewer canvas{display:block;max-width:100%;height:auto;background:#0f1012;border-radius:6px;' +
    'box-shadow:0 4px 18px rgba(0,0,0,.45);cursor:grab;outline:none;touch-action:none}' +
    '.tv-viewer canvas:focus-visible{box-shadow:0 0 0 2px #5b9cf5,0 4px 18px rgba(0,0,0,.45)}' +
    '.tv-viewer canvas.tv-dragging{cursor:grabbing}' +
    '.tv-bar{align-self:stretch;display:flex;flex-wrap:wrap;align-items:center;gap:6px}' +
    '.tv-bar button{min-width:34px;height:30px;padding:0 10px;border:1px solid #3a3e46;border-radius:5px;' +
    'background:#2a2d33;color:#d8dade;font:inherit;cursor:pointer}' +
    '.tv-bar button:hover{background:#353941}' +
    '.tv-bar button.tv-current{background:#3d6fb8;border-color:#5b9cf5;color:#fff}' +
    '.tv-status{margin-left:auto;color:#8d929b;font-size:13px}';

  function injectStyle() {
    if (document.getElementById('tv-viewer-style')) return;
    var style = document.createElement('style');
    style.id = 'tv-viewer-style';
    style.textContent = STYLE;
    document.head.appendChild(style);
  }

  function make(tag, className, parent) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  function whole(v, fallback) {
    v = Math.floor(Number(v));
    return isFinite(v) ? v : fallback;
  }

  function mod(a, n) {
    return ((a % n) + n) % n;
  }

  /*
   * The common viewer. axis 'x' scrolls columns (the panorama), 'y' rows (the table).
   * tilesOf(layer) gives the images of a layer (from 1) as {src, start, length} along the axis.
   */
  function Viewer(o, axis, extent, tilesOf) {
    injectStyle();
    var self = this;
    this.axis = axis;
    this.layers = Math.max(1, whole(o.layers, 1));
    this.width = Math.max(1, whole(o.width, 1));
    this.height = Math.max(1, whole(o.height, 1));
    this.extent = Math.max(1, extent);
    this.view = axis === 'x' ? this.width : this.height;
    this.loop = o.loop === true;
    this.current = Math.min(Math.max(whole(o.layer, 1), 1), this.layers);
    this.pos = 0;
    this.waiting = [];
    this.tiles = [];
    for (var l = 1; l <= this.layers; ++l) this.tiles.push(tilesOf(l));

    var host = document.getElementById(o.element);
    if (!host) host = make('div', '', document.body);
    this.root = make('div', 'tv-viewer', host);
    this.canvas = make('canvas', '', this.root);
    this.canvas.width = this.width;
    this.canvas.height = this.height;
    this.canvas.tabIndex = 0;
    this.canvas.setAttribute('role', 'img');
    this.canvas.setAttribute('aria-label', 'Панорама');
    this.canvas.title = 'Прокрутка: перетаскивание, колесо мыши, стрелки. Слои: Page Up / Page Down, цифры.';
    this.context = this.canvas.getContext('2d');

    var bar = make('div', 'tv-bar', this.root);
    this.buttons = [];
    if (this.layers > 1) {
      for (var n = 1; n <= this.layers; ++n) {
        var b = make('button', '', bar);
        b.type = 'button';
        b.textContent = String(n);
        b.title = 'Слой ' + n;
        b.addEventListener('click', this.setLayer.bind(this, n));
        this.buttons.push(b);
      }
    }
    this.status = make('span', 'tv-status', bar);

    this.listen();
    this.scrollTo(whole(o.position, 0));
    this.setLayer(this.current);
    // The other layers load once the one shown is complete, so switching is instant.
    this.whenReady(function () {
      for (var k = 1; k <= self.layers; ++k) self.load(k);
    });
  }

  Viewer.prototype.load = function (layer) {
    var self = this;
    this.tiles[layer - 1].forEach(function (t) {
      if (t.image) return;
      t.image = new Image();
      t.image.onload = function () {
        t.done = true;
        if (layer === self.current) self.changed();
      };
      t.image.onerror = function () {
        t.done = t.failed = true;
        if (layer === self.current) self.changed();
      };
      t.image.src = t.src;
    });
  };

  Viewer.prototype.complete = function () {
    return this.tiles[this.current - 1].every(function (t) { return t.done; });
  };

  Viewer.prototype.changed = function () {
    this.draw();
    if (!this.complete()) return;
    var waiting = this.waiting;
    this.waiting = [];
    waiting.forEach(function (cb) { cb(); });
  };

  // Runs callback once every image of the layer shown has loaded (or failed).
  Viewer.prototype.whenReady = function (callback) {
    if (this.complete()) callback();
    else this.waiting.push(callback);
  };

  // Copies `length` pixels of the layer along the axis, from `from` on, to the canvas at `at`.
  Viewer.prototype.drawSpan = function (from, at, length) {
    var ctx = this.context, x = this.axis === 'x';
    this.tiles[this.current - 1].forEach(function (t) {
      var a = Math.max(from, t.start), b = Math.min(from + length, t.start + t.length);
      if (a >= b || !t.done || t.failed) return;
      var across = x ? Math.min(t.image.naturalHeight, ctx.canvas.height) : Math.min(t.image.naturalWidth, ctx.canvas.width);
      var s = a - t.start, d = at + (a - from), n = b - a;
      if (x) ctx.drawImage(t.image, s, 0, n, across, d, 0, n, across);
      else ctx.drawImage(t.image, 0, s, across, n, 0, d, across, n);
    });
  };

  Viewer.prototype.draw = function () {
    var ctx = this.context;
    ctx.fillStyle = '#0f1012';
    ctx.fillRect(0, 0, this.width, this.height);
    if (!this.loop) {
      this.drawSpan(this.pos, 0, Math.min(this.view, this.extent - this.pos));
    } else {
      for (var at = 0, from = this.pos; at < this.view; from = 0) {
        var n = Math.min(this.extent - from, this.view - at);
        this.drawSpan(from, at, n);
        at += n;
      }
    }
    var failed = this.tiles[this.current - 1].filter(function (t) { return t.failed; });
    this.status.textContent = failed.length
      ? 'Не удалось загрузить ' + failed[0].src
      : 'Слой ' + this.current + ' из ' + this.layers;
  };

  Viewer.prototype.scrollTo = function (pos) {
    pos = whole(pos, 0);
    if (this.loop) this.pos = mod(pos, this.extent);
    else this.pos = Math.min(Math.max(pos, 0), Math.max(0, this.extent - this.view));
    this.draw();
  };

  Viewer.prototype.scrollBy = function (delta) {
    this.scrollTo(this.pos + whole(delta, 0));
  };

  Viewer.prototype.setLayer = function (n) {
    this.current = Math.min(Math.max(whole(n, 1), 1), this.layers);
    var current = this.current;
    this.buttons.forEach(function (b, i) {
      b.classList.toggle('tv-current', i + 1 === current);
      b.setAttribute('aria-pressed', String(i + 1 === current));
    });
    this.load(this.current);
    this.changed();
  };

  Viewer.prototype.position = function () { return this.pos; };
  Viewer.prototype.layer = function () { return this.current; };

  // Canvas pixels per CSS pixel along the axis: the canvas may be shown narrower than it is.
  Viewer.prototype.scale = function () {
    var r = this.canvas.getBoundingClientRect();
    var shown = this.axis === 'x' ? r.width : r.height;
    return shown > 0 ? this.view / shown : 1;
  };

  Viewer.prototype.listen = function () {
    var self = this, c = this.canvas, drag = null;
    var along = function (e) { return self.axis === 'x' ? e.clientX : e.clientY; };

    c.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      drag = { at: along(e), scale: self.scale() };
      c.classList.add('tv-dragging');
      c.focus();
      try { c.setPointerCapture(e.pointerId); } catch (ignored) { /* a pointer that is gone */ }
      e.preventDefault();
    });
    c.addEventListener('pointermove', function (e) {
      if (!drag) return;
      var moved = Math.round((drag.at - along(e)) * drag.scale);
      if (moved !== 0) {
        drag.at -= moved / drag.scale;
        self.scrollBy(moved);
      }
    });
    var stop = function () {
      drag = null;
      c.classList.remove('tv-dragging');
    };
    c.addEventListener('pointerup', stop);
    c.addEventListener('pointercancel', stop);

    c.addEventListener('wheel', function (e) {
      var d = self.axis === 'x' ? (e.deltaX || e.deltaY) : e.deltaY;
      if (!d) return;
      if (e.deltaMode === 1) d *= 40;
      else if (e.deltaMode === 2) d *= self.view;
      self.scrollBy(Math.round(d));
      e.preventDefault();
    }, { passive: false });

    c.addEventListener('keydown', function (e) {
      var step = Math.max(1, Math.round(self.view / 10));
      var back = self.axis === 'x' ? 'ArrowLeft' : 'ArrowUp';
      var forward = self.axis === 'x' ? 'ArrowRight' : 'ArrowDown';
      var handled = true;
      if (e.key === back) self.scrollBy(-step);
      else if (e.key === forward) self.scrollBy(step);
      else if (e.key === 'Home') self.scrollTo(0);
      else if (e.key === 'End') self.scrollTo(self.extent - self.view);
      else if (e.key === 'PageUp' || (self.axis === 'x' && e.key === 'ArrowUp')) self.setLayer(self.current - 1);
      else if (e.key === 'PageDown' || (self.axis === 'x' && e.key === 'ArrowDown')) self.setLayer(self.current + 1);
      else if (/^[1-9]$/.test(e.key)) self.setLayer(Number(e.key));
      else handled = false;
      if (handled) e.preventDefault();
    });
  };

  var viewers = [];

  global.showPano = function (o) {
    var length = Math.max(1, whole(o.length, 1));
    var partLength = Math.max(1, whole(o.partLength, length));
    var parts = Math.max(1, whole(o.parts, 1));
    var v = new Viewer(o, 'x', length, function (layer) {
      var tiles = [];
      for (var p = 1; p <= parts; ++p) {
        var start = (p - 1) * partLength;
        tiles.push({
          src: o.folder + '/img_' + layer + '_' + p + o.type,
          start: start,
          length: p === parts ? Math.max(0, length - start) : partLength
        });
      }
      return tiles;
    });
    viewers.push(v);
    return v;
  };

  global.showTable = function (o) {
    var rows = Math.max(1, whole(o.pictureHeight, whole(o.height, 1)));
    var v = new Viewer(o, 'y', rows, function (layer) {
      return [{ src: o.folder + '/img_' + layer + o.type, start: 0, length: rows }];
    });
    viewers.push(v);
    return v;
  };

  // Every viewer of the page, in the order they were made.
  global.showPano.viewers = viewers;
})(window);
