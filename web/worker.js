// The page's worker is the npm package's worker for browsers: the page
// speaks its protocol (js/worker-core.js), and it reads each File through
// Blob.slice as the engine asks, so only the bytes it reads are loaded.
import '../js/worker-browser.js';
