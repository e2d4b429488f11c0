// The findings panel: what is wrong with the file whose map is shown, one
// child per finding in file order, as tarvok-check says it, a page of
// them at a time. Notes are set apart by their style; a click on a finding
// picks its place.
const kSeverityClass = { error: 'finding-error', note: 'finding-note' };
const kPage = 1000;  // findings shown at first, and added by each click on #more-findings

export class FindingsPanel {
  // element: #findings; onPick(offset): a finding was clicked; onVerify():
  // #verify was clicked, to verify the CRC-32s of the file shown or to
  // cancel that; onFix(): #fix was clicked, to save a fixed copy.
  constructor(element, onPick, onVerify, onFix) {
    this.element = element;
    this.verifying = false;
    this.fixes = new Set();  // the kinds that tarvok-fix mends, as the engine names them
    this.fixed = null;       // what the last fix of the file shown changed: { places, changes, lost }
    this.places = null;
    this.shownCount = kPage;  // of the findings of places
    element.addEventListener('click', (event) => {
      if (event.target.id === 'verify') return onVerify();
      if (event.target.id === 'fix') return onFix();
      if (event.target.id === 'more-findings') {
        this.shownCount += kPage;
        return this.show(this.places);
      }
      const child = event.target.closest('#findings > [data-offset]');
      if (child) onPick(Number(child.dataset.offset));
    });
  }

  /** Shows the findings of a file's places (null: none yet). */
  show(places) {
    if (places !== this.places) this.shownCount = kPage;
    this.places = places;
    const findings = places?.findings;
    if (!findings) {
      this.element.replaceChildren();
      return;
    }
    const shown = Math.min(findings.length, this.shownCount);
    const parts = new Array(shown);
    for (let i = 0; i < shown; i += 1) parts[i] = this.child(findings[i]);
    if (findings.length === 0) parts.push(this.line('finding-none', 'No findings: nothing is wrong with this file.'));
    if (shown < findings.length) {
      const more = findings.length - shown;
      const line = this.line('finding-more', `${more.toLocaleString('en')} more finding${more === 1 ? '' : 's'}. `);
      const button = document.createElement('button');
      button.id = 'more-findings';
      button.textContent = `Show the next ${Math.min(more, kPage).toLocaleString('en')}`;
      line.appendChild(button);
      parts.push(line);
    }
    if (findings.some((f) => this.fixes.has(f.kind))) {
      const line = this.line('finding-note', 'A fixed copy has known sizes, a Duration and Cues, and leaves damage out. ');
      const button = document.createElement('button');
      button.id = 'fix';
      button.textContent = 'Save a fixed copy';
      line.appendChild(button);
      parts.push(line);
    }
    if (this.fixed && this.fixed.places === places) {
      const list = document.createElement('div');
      list.id = 'fix-changes';
      for (const change of this.fixed.changes) list.appendChild(this.line('fix-change', change.message));
      parts.push(list);
      parts.push(this.line('finding-note', this.fixed.lost ? 'Damage was left out of the fixed copy.' : 'Nothing was lost.'));
    }
    if (!places.verified) {
      const line = this.line('finding-note', 'CRC-32s were not verified: the file is over 256 MiB, and verifying ' +
        'them reads every byte. ');
      const button = document.createElement('button');
      button.id = 'verify';
      button.textContent = this.verifying ? 'Cancel' : 'Verify CRC-32s';
      line.appendChild(button);
      parts.push(line);
    }
    // One child at a time: a spread of many thousands would pass the
    // engine's limit of arguments.
    this.element.replaceChildren();
    const fragment = document.createDocumentFragment();
    for (const part of parts) fragment.appendChild(part);
    this.element.appendChild(fragment);
  }

  child(finding) {
    const div = document.createElement('div');
    div.className = kSeverityClass[finding.severity] ?? '';
    div.dataset.kind = finding.kind;
    div.dataset.severity = finding.severity;
    div.dataset.offset = finding.offset;
    if (finding.time !== null) div.dataset.time = finding.time;
    if (finding.resume !== null) div.dataset.resume = finding.resume;
    div.textContent = `${finding.severity} at ${finding.offset.toLocaleString('en')}: ${finding.message}`;
    return div;
  }

  line(className, text) {
    const div = document.createElement('div');
    div.className = className;
    div.textContent = text;
    return div;
  }
}
