// The dump on screen: only the lines in view are made, the scroll area
// stands for the rest. Blocks fold (the triangle before a master's line),
// one line is selected (click, or the up and down keys), and a search's
// find is marked.
const kLineHeight = 18;
const kMaxSpacer = 8000000;  // px; browsers cap an element's height, so longer dumps scroll in proportion
const kGutter = 14;          // px at a line's left that fold its block

export class View {
  // element: the scrolling #view; onSelect(line) is told of each selection.
  constructor(element, onSelect) {
    this.element = element;
    this.lines = element.querySelector('#lines');
    this.spacer = element.querySelector('#spacer');
    this.onSelect = onSelect;
    this.show(null);
    element.addEventListener('scroll', () => this.render(), { passive: true });
    window.addEventListener('resize', () => this.render());
    this.lines.addEventListener('click', (event) => {
      const div = event.target.closest('div[data-line]');
      if (!div) return;
      const line = Number(div.dataset.line);
      if (div.classList.contains('master') && event.clientX - div.getBoundingClientRect().left < kGutter) this.toggle(line);
      else this.select(line);
    });
    element.addEventListener('keydown', (event) => {
      if (this.selected < 0 || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
      event.preventDefault();
      const row = this.rowOfLine(this.selected) + (event.key === 'ArrowDown' ? 1 : -1);
      if (row >= 0 && row < this.rows()) this.select(this.lineOfRow(row), true);
    });
  }

  // Shows dump (null: nothing), unfolded, from its top.
  show(dump) {
    this.dump = dump;
    this.folds = [];  // { start, end }: the lines after start up to end are hidden
    this.refold();
    this.found = -1;
    this.selected = -1;
    this.element.scrollTop = 0;
    this.layout();
  }

  // Only the outermost folds count.
  refold() {
    this.folds.sort((a, b) => a.start - b.start);
    this.outer = [];
    this.hidden = 0;
    let hiddenTo = -1;
    for (const fold of this.folds) {
      if (fold.start <= hiddenTo) continue;
      this.outer.push(fold);
      this.hidden += fold.end - fold.start;
      hiddenTo = fold.end;
    }
  }

  lineOfRow(row) {
    let line = row;
    for (const fold of this.outer) {
      if (fold.start < line) line += fold.end - fold.start;
      else break;
    }
    return line;
  }

  rowOfLine(line) {
    let row = line;
    for (const fold of this.outer) {
      if (fold.start < line) row -= Math.min(fold.end, line) - fold.start;
      else break;
    }
    return row;
  }

  rows() { return this.dump ? this.dump.lines - this.hidden : 0; }
  spacerHeight() { return Math.min(this.rows() * kLineHeight, kMaxSpacer); }

  layout() {
    this.spacer.style.height = this.spacerHeight() + 'px';
    this.render();
  }

  // The first row on screen: rows map to the scroll position in proportion
  // once the spacer is capped.
  firstRow(onScreen) {
    if (this.rows() * kLineHeight <= kMaxSpacer) return Math.floor(this.element.scrollTop / kLineHeight);
    const range = this.spacerHeight() - this.element.clientHeight;
    return range <= 0 ? 0 : Math.round(this.element.scrollTop / range * Math.max(0, this.rows() - onScreen));
  }

  // The line at the top of the screen.
  topLine() {
    const onScreen = Math.ceil(this.element.clientHeight / kLineHeight) + 1;
    return this.rows() === 0 ? 0 : this.lineOfRow(Math.min(this.rows() - 1, this.firstRow(onScreen)));
  }

  render() {
    const dump = this.dump;
    if (!dump) {
      this.lines.replaceChildren();
      return;
    }
    const onScreen = Math.ceil(this.element.clientHeight / kLineHeight) + 1;
    const scaled = this.rows() * kLineHeight > kMaxSpacer;
    const top = this.firstRow(onScreen);
    const first = scaled ? top : Math.max(0, top - 20);
    const last = Math.min(this.rows(), top + onScreen + (scaled ? 0 : 20));
    const fragment = document.createDocumentFragment();
    let line = first < last ? this.lineOfRow(first) : 0;
    let span = first < last ? dump.line(line) : null;
    for (let row = first; row < last; row += 1) {
      const div = document.createElement('div');
      div.textContent = dump.text(span.start, span.end);
      div.dataset.line = line;
      if (dump.isMaster(span)) div.className = this.folds.some((fold) => fold.start === line) ? 'master folded' : 'master';
      if (line === this.found) div.classList.add('found');
      if (line === this.selected) div.classList.add('selected');
      fragment.appendChild(div);
      if (row + 1 < last) {
        const next = this.lineOfRow(row + 1);
        span = next === line + 1 ? { start: span.end + 1, end: dump.newlineFrom(span.end + 1) } : dump.line(next);
        line = next;
      }
    }
    this.lines.replaceChildren(fragment);
    this.lines.style.transform = 'translateY(' + (scaled ? this.element.scrollTop : first * kLineHeight) + 'px)';
    this.onRender?.();
  }

  // Scrolls row to the middle of the screen, or, with nearest, only as far
  // as it takes to show it.
  scrollToRow(row, nearest = false) {
    const view = this.element;
    const onScreen = Math.ceil(view.clientHeight / kLineHeight) + 1;
    if (this.rows() * kLineHeight <= kMaxSpacer) {
      const top = row * kLineHeight;
      if (!nearest) view.scrollTop = Math.max(0, top - view.clientHeight / 2);
      else if (top < view.scrollTop) view.scrollTop = top;
      else if (top + kLineHeight > view.scrollTop + view.clientHeight) view.scrollTop = top + kLineHeight - view.clientHeight;
    } else {
      const target = Math.max(0, row - Math.floor(onScreen / 2));
      view.scrollTop = target / Math.max(1, this.rows() - onScreen) * (this.spacerHeight() - view.clientHeight);
    }
    this.render();
  }

  // Unfolds what hides line and scrolls it into view.
  reveal(line, nearest = false) {
    const hidden = this.folds.filter((fold) => fold.start < line && line <= fold.end);
    if (hidden.length > 0) {
      this.folds = this.folds.filter((fold) => !hidden.includes(fold));
      this.refold();
      this.layout();
    }
    this.scrollToRow(this.rowOfLine(line), nearest);
  }

  select(line, nearest = false) {
    this.selected = line;
    this.reveal(line, nearest);
    this.element.focus({ preventScroll: true });
    this.onSelect(line);
  }

  setFound(line) {
    this.found = line;
    this.reveal(line);
  }

  toggle(line) {
    const at = this.folds.findIndex((fold) => fold.start === line);
    if (at >= 0) {
      this.folds.splice(at, 1);
    } else {
      const end = this.dump.blockEnd(line);
      if (end <= line) return;
      this.folds.push({ start: line, end });
    }
    this.refold();
    this.layout();
  }
}
