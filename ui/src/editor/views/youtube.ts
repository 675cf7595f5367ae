const ID = /^[A-Za-z0-9_-]{11}$/;

// The 11-character video id of a YouTube address, or null.
export function youtubeId(src: string): string | null {
  let url: URL;
  try {
    url = new URL(src);
  } catch {
    return null;
  }
  const host = url.hostname.replace(/^www\.|^m\./, "");
  const segments = url.pathname.split("/").filter((s) => s !== "");
  let id: string | null = null;
  if (host === "youtu.be") id = segments[0] ?? null;
  else if (host === "youtube.com" || host === "youtube-nocookie.com") {
    if (segments[0] === "watch") id = url.searchParams.get("v");
    else if (["v", "e", "embed"].includes(segments[0] ?? "")) id = segments[1] ?? null;
  }
  return id !== null && ID.test(id) ? id : null;
}

export function youtubeEmbedAddress(src: string): string {
  const id = youtubeId(src);
  return id === null ? src : `https://www.youtube.com/embed/${id}`;
}
