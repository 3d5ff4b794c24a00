// Style sheets imported by components are bundled with them.
declare module '*.css';
