// Runs in the main frame, in the program's own script world: picks the page's
// main video, reports its state to the browser and can present it alone for
// the mini player.
(() => {
  if (window.__orvaneMediaObserved) return;
  window.__orvaneMediaObserved = true;
  if (window.top !== window) return;

  const activeClass = '__orvane-mini-player-active';
  const mediaAttribute = 'data-orvane-mini-player';
  const hostID = '__orvane-mini-player-host';
  const styleID = '__orvane-mini-player-style';
  const placeholderText = 'Orvane mini player media placeholder';

  const trustedMediaHosts = [
    'youtube.com', 'youtu.be', 'music.youtube.com', 'vimeo.com', 'netflix.com', 'twitch.tv',
    'dailymotion.com', 'hulu.com', 'disneyplus.com', 'primevideo.com', 'max.com', 'tv.apple.com',
  ];
  const adWords = ['ad', 'ads', 'advert', 'advertisement', 'sponsor', 'sponsored', 'promo', 'preroll', 'midroll',
    'postroll', 'ima', 'doubleclick', 'outstream', 'instream', 'teads', 'taboola', 'outbrain', 'aniview', 'primis',
    'spotx', 'yieldmo', 'adchoices', 'google_ads', 'gpt'];
  const previewWords = ['hover', 'thumbnail', 'preview', 'previews', 'inline-preview', 'video-preview',
    'moving-thumbnail', 'ytp-inline-preview'];

  const escapeWord = (word) => word.replace(/[-_]/g, (character) => '\\' + character);
  const wholeWords = (words) => new RegExp('(^|[^a-z])(' + words.map(escapeWord).join('|') + ')(?=[^a-z]|$)', 'i');
  const adPattern = wholeWords(adWords);
  const previewPattern = wholeWords(previewWords);

  const hostName = () => (location.hostname || '').toLowerCase().replace(/^www\./, '');
  const onHost = (host, entry) => host === entry || host.endsWith('.' + entry);
  const isTrustedHost = () => trustedMediaHosts.some((entry) => onHost(hostName(), entry));
  const isYouTubeHost = () => onHost(hostName(), 'youtube.com') || onHost(hostName(), 'youtu.be');
  const isYouTubePlaybackPage = () => {
    if (onHost(hostName(), 'music.youtube.com')) return true;
    const path = location.pathname || '';
    return path === '/watch' || path.startsWith('/shorts/') || path.startsWith('/live/') || path.startsWith('/embed/');
  };

  const identityText = (video) => {
    const parts = [];
    let element = video;
    for (let depth = 0; element && depth < 7; depth++, element = element.parentElement) {
      const className = typeof element.className === 'string' ? element.className : element.getAttribute('class');
      parts.push(element.id || '', className || '', element.getAttribute('aria-label') || '',
        element.getAttribute('data-testid') || '', element.getAttribute('role') || '',
        element.getAttribute('src') || '');
    }
    parts.push(video.currentSrc || video.src || '');
    return parts.join(' ').toLowerCase();
  };

  const isMuted = (video) => video.muted || video.volume === 0;
  const isPlaying = (video) => !video.paused && !video.ended && video.readyState >= 2;
  const presentationActive = () => document.documentElement.classList.contains(activeClass);

  // The video already chosen stays chosen when it is muted afterwards, so the
  // tab keeps showing it muted and can be unmuted again.
  let lastEligibleVideo = null;
  const isSilent = (video) => isMuted(video) && video !== lastEligibleVideo;

  const isTransientPreview = (video) => {
    if (!isSilent(video)) return false;
    if (isYouTubeHost() && !isYouTubePlaybackPage()) return true;
    return previewPattern.test(identityText(video));
  };

  const visibleSize = (video) => {
    const box = video.getBoundingClientRect();
    const style = getComputedStyle(video);
    const opacity = Number(style.opacity === '' ? '1' : style.opacity);
    if (style.display === 'none' || style.visibility === 'hidden' || opacity === 0 || !(box.width > 0) ||
        !(box.height > 0)) {
      return { width: 0, height: 0, area: 0 };
    }
    return { width: box.width, height: box.height, area: box.width * box.height };
  };

  const score = (element) => {
    if (!(element instanceof HTMLVideoElement) || element.ended) return -1;
    const trusted = isTrustedHost();
    if (!trusted && adPattern.test(identityText(element))) return -1;
    const playing = isPlaying(element);
    if (!playing && !(element.currentTime > 0) && element.readyState < 2) return -1;
    const presenting = presentationActive();
    if (!presenting && isTransientPreview(element)) return -1;
    const size = visibleSize(element);
    const viewportArea = Math.max(1, window.innerWidth * window.innerHeight);
    const coverage = size.area / viewportArea;
    if (presenting) {
      if (coverage < 0.6) return -1;
    } else {
      const prominent = (size.width >= 360 && size.height >= 200) || (size.width >= 240 && size.height >= 360);
      if (!prominent || size.area < 120000 || coverage < 0.08) return -1;
    }
    if (!trusted && !(Number.isFinite(element.duration) && element.duration >= 45 && !isSilent(element))) return -1;
    const duration = Number.isFinite(element.duration) ? Math.min(element.duration, 7200) : 0;
    return (playing ? 1000000 : 0) + size.area + duration;
  };

  const selectMedia = () => {
    let best = null;
    let bestScore = -1;
    for (const video of document.querySelectorAll('video')) {
      const value = score(video);
      if (value >= 0 && value > bestScore) {
        best = video;
        bestScore = value;
      }
    }
    if (best) lastEligibleVideo = best;
    return best;
  };

  let ticker = null;
  const report = () => {
    const video = selectMedia();
    const playing = !!video && isPlaying(video);
    if (playing && ticker === null) ticker = setInterval(report, 1000);
    if (!playing && ticker !== null) {
      clearInterval(ticker);
      ticker = null;
    }
    if (typeof orvanePostMessage !== 'function') return;
    let videoRect = null;
    if (video && !presentationActive()) {
      const box = video.getBoundingClientRect();
      videoRect = { x: box.x, y: box.y, width: box.width, height: box.height };
    }
    try {
      orvanePostMessage('orvaneMediaState', {
        hasMedia: !!video,
        isPlaying: playing,
        isMuted: !!video && isMuted(video),
        isMiniPlayerEligible: !!video,
        currentTime: video ? video.currentTime : 0,
        duration: video && Number.isFinite(video.duration) ? video.duration : 0,
        videoRect,
      });
    } catch (_) {}
  };

  let pendingReport = null;
  const requestReport = () => {
    if (pendingReport !== null) return;
    pendingReport = setTimeout(() => {
      pendingReport = null;
      report();
    }, 250);
  };
  for (const type of ['play', 'playing', 'pause', 'ended', 'emptied', 'seeked', 'volumechange', 'loadedmetadata',
    'loadeddata']) {
    document.addEventListener(type, requestReport, true);
  }
  document.addEventListener('visibilitychange', requestReport);

  const styles = `
html.${activeClass}, html.${activeClass} body {
  background: #000 !important; margin: 0 !important; width: 100% !important; height: 100% !important;
  overflow: hidden !important;
}
html.${activeClass} body > :not(#${hostID}), html.${activeClass} > orvane-reader { display: none !important; }
#${hostID} {
  display: flex !important; position: fixed !important; inset: 0 !important; width: 100vw !important;
  height: 100vh !important; align-items: center !important; justify-content: center !important;
  overflow: hidden !important; z-index: 2147483647 !important; visibility: visible !important;
  background: #000 !important; pointer-events: none !important;
}
#${hostID} * { visibility: visible !important; }
#${hostID} video[${mediaAttribute}="true"] {
  display: block !important; position: static !important; width: 100vw !important; height: 100vh !important;
  margin: 0 !important; padding: 0 !important;
  max-width: 100vw !important; max-height: 100vh !important; min-width: 0 !important; min-height: 0 !important;
  object-fit: contain !important; opacity: 1 !important; background: #000 !important; transform: none !important;
  border-radius: 0 !important; box-shadow: none !important; pointer-events: none !important;
}`;

  const clearMediaAttributes = () => {
    for (const element of document.querySelectorAll(`[${mediaAttribute}]`)) element.removeAttribute(mediaAttribute);
  };

  const activate = () => {
    const root = document.documentElement;
    const state = window.__orvaneMiniPlayerState;
    const existingHost = document.getElementById(hostID);
    if (state && state.media && state.media.isConnected && existingHost && state.media.parentNode === existingHost) {
      root.classList.add(activeClass);
      state.media.setAttribute(mediaAttribute, 'true');
      state.media.controls = false;
      watchVideoPlace();
      return true;
    }
    let video = selectMedia();
    if (!video && lastEligibleVideo && lastEligibleVideo.isConnected && !lastEligibleVideo.ended) {
      video = lastEligibleVideo;
    }
    if (!video) return false;
    if (!document.getElementById(styleID)) {
      const style = document.createElement('style');
      style.id = styleID;
      style.textContent = styles;
      (document.head || root).appendChild(style);
    }
    clearMediaAttributes();
    let host = existingHost;
    if (!host) {
      host = document.createElement('div');
      host.id = hostID;
      (document.body || root).appendChild(host);
    }
    const placeholder = document.createComment(placeholderText);
    if (video.parentNode) video.parentNode.insertBefore(placeholder, video);
    window.__orvaneMiniPlayerState = {
      media: video,
      parent: video.parentNode,
      nextSibling: video.nextSibling,
      placeholder,
      scrollX: window.scrollX,
      scrollY: window.scrollY,
      controls: video.controls,
    };
    root.classList.add(activeClass);
    video.setAttribute(mediaAttribute, 'true');
    // The player has controls of its own; the page's would lie over its progress bar.
    video.controls = false;
    host.appendChild(video);
    watchVideoPlace();
    return true;
  };

  // The page takes away the part that held the video while it floats (its
  // player replaced, its story closed): the video goes as it would have gone
  // from the page, which pauses it, and the player with it.
  let placeWatcher = null;
  const placeGone = (state) => !!state.placeholder && !state.placeholder.isConnected;
  const watchVideoPlace = () => {
    if (placeWatcher) return;
    placeWatcher = new MutationObserver(() => {
      const state = window.__orvaneMiniPlayerState;
      if (!state || !placeGone(state)) return;
      stopWatchingVideoPlace();
      if (state.media && state.media.parentNode === document.getElementById(hostID)) state.media.remove();
      report();
    });
    placeWatcher.observe(document, { childList: true, subtree: true });
  };
  const stopWatchingVideoPlace = () => {
    if (placeWatcher) placeWatcher.disconnect();
    placeWatcher = null;
  };

  const deactivate = () => {
    stopWatchingVideoPlace();
    document.documentElement.classList.remove(activeClass);
    const state = window.__orvaneMiniPlayerState;
    if (state) {
      const video = state.media;
      if (video) {
        video.removeAttribute(mediaAttribute);
        video.controls = !!state.controls;
        const parent = state.parent;
        // A video whose place the page took away, or that the page took out
        // of the player itself, is not put back.
        const stillOurs = !placeGone(state) && video.parentNode === document.getElementById(hostID);
        if (stillOurs && parent && parent.isConnected) {
          if (state.placeholder && state.placeholder.parentNode === parent) {
            parent.insertBefore(video, state.placeholder);
            state.placeholder.remove();
          } else if (state.nextSibling && state.nextSibling.parentNode === parent) {
            parent.insertBefore(video, state.nextSibling);
          } else {
            parent.appendChild(video);
          }
        } else if (state.placeholder) {
          state.placeholder.remove();
        }
      }
      delete window.__orvaneMiniPlayerState;
      if (Number.isFinite(state.scrollX) && Number.isFinite(state.scrollY)) window.scrollTo(state.scrollX, state.scrollY);
    }
    clearMediaAttributes();
    const host = document.getElementById(hostID);
    if (host) host.remove();
    report();
  };

  window.__orvaneSelectMedia = selectMedia;
  window.__orvaneReportMediaState = report;
  window.__orvaneActivateMiniPlayerPresentation = activate;
  window.__orvaneDeactivateMiniPlayerPresentation = deactivate;
  setTimeout(report, 0);
})();
