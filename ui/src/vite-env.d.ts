declare module "virtual:credits" {
  const credits: {
    name: string;
    version: string;
    license: string | string[];
    repository: string;
    text: string;
  }[];
  export default credits;
}
